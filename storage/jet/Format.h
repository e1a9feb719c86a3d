#pragma once
// Jet 4 format constants: page types and the named offsets and sizes of every
// structure the engine reads. The one place that knows where bytes are; the
// codec files describe the structures in prose at their top.

#include <cstddef>
#include <cstdint>

namespace vorenta::jet {
constexpr std::size_t kPageSize = 4096;
}  // namespace vorenta::jet

namespace vorenta::jet::format {

// Page types (first byte of a page).
constexpr std::uint8_t kPageHeader = 0x00;
constexpr std::uint8_t kPageData = 0x01;
constexpr std::uint8_t kPageTableDef = 0x02;
constexpr std::uint8_t kPageIndexNode = 0x03;
constexpr std::uint8_t kPageIndexLeaf = 0x04;
constexpr std::uint8_t kPageUsageMap = 0x05;

// Page 0: the header.
constexpr std::size_t kHeaderMagicOffset = 0x00;      // 00 01 00 00
constexpr std::size_t kHeaderSignatureOffset = 0x04;  // "Standard Jet DB\0" / "Standard ACE DB\0"
constexpr std::size_t kHeaderSignatureSize = 16;
constexpr std::size_t kHeaderVersionOffset = 0x14;
constexpr std::size_t kHeaderMaskOffset = 0x18;  // start of the RC4-masked region
constexpr std::size_t kHeaderMaskSize = 128;
constexpr std::size_t kHeaderCodePageOffset = 0x3C;
constexpr std::size_t kHeaderDatabaseKeyOffset = 0x3E;
constexpr std::size_t kHeaderPasswordOffset = 0x42;
constexpr std::size_t kHeaderPasswordSize = 40;  // 20 UTF-16 characters
constexpr std::size_t kHeaderSortOrderOffset = 0x6E;
constexpr std::size_t kHeaderSortOrderVersionOffset = 0x70;
constexpr std::size_t kHeaderCreationDateOffset = 0x72;
constexpr std::uint8_t kHeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::uint32_t kVersionJet3 = 0;
constexpr std::uint32_t kVersionJet4 = 1;
// The change stamp this engine keeps in page 0 (see Journal.h): the book's
// identity (8), the identity of the change that wrote it last (8) and 1 while
// that change is under way (4), in a stretch that Jet leaves zero and no
// reader looks at.
constexpr std::size_t kHeaderStampOffset = 0xB00;
constexpr std::size_t kHeaderStampSize = 16;
constexpr std::size_t kHeaderChangeOpenOffset = 0xB10;

// Data pages (also long-value "LVAL" pages and pages holding usage-map rows).
constexpr std::size_t kDataFreeSpaceOffset = 2;
constexpr std::size_t kDataOwnerOffset = 4;  // TDEF page, or "LVAL"
constexpr std::size_t kDataRowCountOffset = 12;
constexpr std::size_t kDataRowTableOffset = 14;  // 2 bytes per slot
constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
constexpr std::uint16_t kRowFlagOverflow = 0x4000;  // slot holds a 4-byte pointer
constexpr std::uint16_t kRowFlagMoved = 0x8000;     // data of a row whose pointer is elsewhere
constexpr std::uint16_t kRowFlagDeleted = 0xC000;   // both bits
constexpr std::uint32_t kLvalOwner = 0x4C41564C;    // "LVAL" read little-endian
constexpr std::uint32_t kMapRowsOwner = 0;          // a page of usage-map rows names no table
constexpr std::size_t kRowPointerSize = 4;          // row number (1), page (3)

// Index pages (0x03, 0x04).
constexpr std::size_t kIndexOwnerOffset = 4;  // TDEF page of the table

// Rows.
constexpr std::size_t kRowColumnCountSize = 2;  // num_cols, then the fixed area
constexpr std::size_t kRowVarCountSize = 2;
constexpr std::size_t kRowVarOffsetSize = 2;

// Long values (Memo, OLE): the 12-byte field in the row.
constexpr std::size_t kLongValueHeaderSize = 12;
constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFF;
constexpr std::uint32_t kLongValueInline = 0x80000000;
constexpr std::uint32_t kLongValueSingleRow = 0x40000000;
constexpr std::uint32_t kLongValueChained = 0;  // neither flag: a chain of LVAL rows
constexpr std::size_t kLongValuePointerOffset = 4;
constexpr std::size_t kLongValueChainLinkSize = 4;  // next pointer at the start of a chained row

// TDEF pages.
constexpr std::size_t kTdefNextPageOffset = 4;
constexpr std::size_t kTdefContinuationHeaderSize = 8;
constexpr std::size_t kTdefLengthOffset = 8;
constexpr std::size_t kTdefRowCountOffset = 16;
constexpr std::size_t kTdefAutoNumberOffset = 20;
constexpr std::size_t kTdefTableTypeOffset = 40;
constexpr std::size_t kTdefMaxColumnsOffset = 41;
constexpr std::size_t kTdefVarColumnsOffset = 43;
constexpr std::size_t kTdefColumnCountOffset = 45;
constexpr std::size_t kTdefLogicalIndexCountOffset = 47;
constexpr std::size_t kTdefRealIndexCountOffset = 51;
constexpr std::size_t kTdefOwnedMapOffset = 55;
constexpr std::size_t kTdefFreeMapOffset = 59;
constexpr std::size_t kTdefRealIndexCountsOffset = 63;
constexpr std::size_t kTdefRealIndexCountEntrySize = 12;
constexpr std::size_t kTdefRealIndexRowCountOffset = 4;  // within that entry

// Column descriptor (25 bytes).
constexpr std::size_t kColumnEntrySize = 25;
constexpr std::size_t kColumnTypeOffset = 0;
constexpr std::size_t kColumnNumberOffset = 5;
constexpr std::size_t kColumnVarIndexOffset = 7;
constexpr std::size_t kColumnMiscOffset = 11;     // sort order LCID, or precision/scale
constexpr std::size_t kColumnMiscExtOffset = 13;  // sort order version in the 2nd byte
constexpr std::size_t kColumnFlagsOffset = 15;
constexpr std::size_t kColumnMiscFlagsOffset = 16;
constexpr std::size_t kColumnFixedOffsetOffset = 21;
constexpr std::size_t kColumnLengthOffset = 23;
constexpr std::size_t kNameLengthSize = 2;

// Real (physical) index entry (52 bytes).
constexpr std::size_t kRealIndexEntrySize = 52;
constexpr std::size_t kRealIndexColumnsOffset = 4;  // 10 x (column number 2, order 1)
constexpr std::size_t kRealIndexMaxColumns = 10;
constexpr std::size_t kRealIndexColumnSize = 3;
constexpr std::uint16_t kRealIndexNoColumn = 0xFFFF;
constexpr std::size_t kRealIndexUsageMapOffset = 34;
constexpr std::size_t kRealIndexRootOffset = 38;
constexpr std::size_t kRealIndexFlagsOffset = 46;

// Logical index entry (28 bytes).
constexpr std::size_t kLogicalIndexEntrySize = 28;
constexpr std::size_t kLogicalIndexNumberOffset = 4;
constexpr std::size_t kLogicalIndexRealOffset = 8;
constexpr std::size_t kLogicalIndexRelTypeOffset = 12;
constexpr std::size_t kLogicalIndexRelIndexOffset = 13;
constexpr std::size_t kLogicalIndexRelTableOffset = 17;
constexpr std::size_t kLogicalIndexCascadeUpdOffset = 21;
constexpr std::size_t kLogicalIndexCascadeDelOffset = 22;
constexpr std::size_t kLogicalIndexTypeOffset = 23;

// Long-value column map entry at the end of a TDEF.
constexpr std::size_t kLvMapEntrySize = 10;
constexpr std::uint16_t kLvMapEnd = 0xFFFF;

// Usage maps.
constexpr std::uint8_t kMapInline = 0x00;
constexpr std::uint8_t kMapReference = 0x01;
constexpr std::size_t kMapInlineStartOffset = 1;
constexpr std::size_t kMapInlineBitmapOffset = 5;
constexpr std::size_t kMapReferencePagesOffset = 1;
constexpr std::size_t kMapPageBitmapOffset = 4;         // on a type-0x05 page
constexpr std::uint32_t kMapPageBits = (4096 - 4) * 8;  // 32 736 pages per 0x05 page
constexpr std::size_t kMapReferencePages = 17;          // 0x05 pages a reference map names

// Text.
constexpr std::uint8_t kCompressedTextMark[2] = {0xFF, 0xFE};

// Limits (Jet 4).
constexpr std::uint32_t kMaxPages = (1u << 31) / 4096;  // a file holds at most 2 GB
constexpr std::size_t kMaxColumns = 255;
constexpr std::size_t kMaxIndexes = 32;
constexpr std::size_t kMaxTdefPages = 256;
constexpr std::uint8_t kMaxNumericScale = 28;
constexpr std::size_t kMaxRowsPerPage = (4096 - kDataRowTableOffset) / 2;

// Catalog.
constexpr std::uint32_t kCatalogTdefPage = 2;  // MSysObjects
constexpr std::uint32_t kSystemObjectFlags = 0x80000002;

}  // namespace vorenta::jet::format
