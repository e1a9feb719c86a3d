#pragma once
// Data pages (type 0x01), the home of rows, long-value (LVAL) rows and
// usage-map rows: slots and row pointers, read and changed in place in the
// page buffers by one set of functions (datapage::).
//
//   0  0x01, 0x01           2  free space (2)
//   4  owner: TDEF page of the table, "LVAL" for long-value pages, 0 for pages
//      holding usage maps
//   8  zero (4)             12 number of row slots (2), then 2 bytes per slot
//
// A slot holds the row's start offset in its low 13 bits and two flags on top:
// 0x4000 alone = the slot holds a 4-byte pointer (row number, 3-byte page) to
// the row's new home; 0x8000 alone = the row there was moved here (reach it
// through its pointer); both = deleted. Rows are packed from the end of the
// page downwards: slot 0 ends at 4096, slot i ends where slot i-1 starts.
// free space = 4096 - 14 - 2 * slots - bytes of rows. Slots are never
// renumbered: index entries point at them.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/Pager.h"

namespace vorenta::jet {

// One row's bytes together with the page that holds them.
struct RowData {
  PageRef page;
  std::uint32_t pageNumber = 0;
  std::uint16_t start = 0;
  std::uint16_t end = 0;
  ByteSpan Data() const { return ByteSpan(*page).subspan(start, end - start); }
};

// The row a pointer (row number in the low byte, page above) points at, which
// must be a live or moved row on a data page. `what` names the pointer's owner
// in error messages ("long value of column 'Notes'").
RowData FindRow(const PageSource& file, std::uint32_t pointer, const LazyText& what);

}  // namespace vorenta::jet

// The page itself, read and changed alike. Every function here that takes
// `file` and `pageNo` names them in its JetError (CorruptFile); `page` is a
// whole page (kPageSize bytes).
namespace vorenta::jet::datapage {

constexpr std::uint16_t kMaxSlots = 255;  // a slot number is one byte in pointers
// Room a page must have left to stay in a free-space map.
constexpr std::size_t kFreeMapThreshold = 64;

// One row slot: its two flag bits and the row's bytes [begin, end) (empty
// for a deleted slot whose bytes lie outside the row area: nothing reads
// them).
struct Slot {
  std::uint16_t flags = 0;  // 0 (a row), kRowFlagOverflow, kRowFlagMoved or kRowFlagDeleted
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t Size() const { return end - begin; }
  bool IsDeleted() const { return flags == format::kRowFlagDeleted; }
  bool IsOverflow() const { return flags == format::kRowFlagOverflow; }
  bool IsMoved() const { return flags == format::kRowFlagMoved; }
};

// The page type is the first byte, as every reader reads it.
bool IsDataPage(const std::uint8_t* page);
// The owner field: TDEF page number, format::kLvalOwner or format::kMapRowsOwner.
std::uint32_t Owner(const std::uint8_t* page);
// A data page of `owner`.
bool IsDataPageOf(const std::uint8_t* page, std::uint32_t owner);
// The number of slots; checks that the page is a data page and that its slot
// table fits.
std::uint16_t SlotCount(std::string_view file, const std::uint8_t* page, std::uint32_t pageNo);
// Slot `slot`, which must be below SlotCount; a row's bytes lie inside the
// page's row area.
Slot ReadSlot(std::string_view file, const std::uint8_t* page, std::uint16_t slot,
              std::uint32_t pageNo);
std::span<const std::uint8_t> RowBytes(const std::uint8_t* page, const Slot& slot);
std::size_t FreeSpace(const std::uint8_t* page);
// Recomputes the free space field from the slots (the one source of truth).
std::size_t ComputeFreeSpace(std::string_view file, const std::uint8_t* page, std::uint32_t pageNo);

void Init(std::uint8_t* page, std::uint32_t owner);
bool CanAdd(const std::uint8_t* page, std::size_t size);
// Adds a row, in the first empty slot that nothing points at any more (a
// deleted one, or on a long-value page a freed one) or else in a new slot;
// requires CanAdd. Returns the slot number.
std::uint16_t AddRow(std::string_view file, std::uint8_t* page, std::span<const std::uint8_t> row,
                     std::uint16_t flags, std::uint32_t pageNo);
// Room for replacing slot `slot` by `size` bytes.
bool CanReplace(std::string_view file, const std::uint8_t* page, std::uint16_t slot,
                std::size_t size, std::uint32_t pageNo);
// Replaces the slot's bytes and flags, repacking the page (the rows after
// the slot's move by the difference); requires CanReplace. `row` must not
// lie in `page`.
void ReplaceRow(std::string_view file, std::uint8_t* page, std::uint16_t slot,
                std::span<const std::uint8_t> row, std::uint16_t flags, std::uint32_t pageNo);
// Marks the slot deleted and gives its bytes back to the page.
void DeleteRow(std::string_view file, std::uint8_t* page, std::uint16_t slot, std::uint32_t pageNo);
// True when every slot of the page is free (see AddRow): the page can be
// given back to the file.
bool HoldsNoRows(std::string_view file, const std::uint8_t* page, std::uint32_t pageNo);
// True when the page belongs in its table's (or column's) free-space map.
bool HasRoom(const std::uint8_t* page);

}  // namespace vorenta::jet::datapage
