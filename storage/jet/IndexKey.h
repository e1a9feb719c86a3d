#pragma once
// Index keys: the bytes an index entry sorts by. Each key column is a flag
// byte and the value's bytes: flag 0x7F ascending, 0x80 descending (value
// bytes then inverted); a null is the flag 0x00 (0xFF descending) alone.
//   Long (and AutoNumber): big-endian with the sign bit flipped.
//   Text, General sort order (0x0409, version 0): the codes of
//   GeneralSortOrder.inc, laid out as Jet lays them out:
//     primary codes   one to four bytes a unit (a code unit gives none, one
//                     or two units; letters of either case the same)
//     01 extras       a byte a unit: 02 plain, more for an accent; a
//                     combining mark adds its weight to the unit before it
//                     (modulo 256); trailing bytes up to 02 left off
//     [01 01 kana]    when the text has kana: a byte per three of them, bits
//                     10 and then two bits a kana (10 small, 11 not), trailing
//                     11s left off; then FF 02 80 FF 80 (and FF when
//                     unprintables follow)
//     [01 unprintable] per unprintable character (control characters,
//                     apostrophe, hyphen, ...): 0x8000 + 4 * (units before
//                     it) + 7, big-endian, and its two weight bytes
//     00
//   Trailing spaces are left out; characters without codes add nothing. The
//   key is not cut short: a text column holds at most 255 characters.
// A column or value the engine cannot encode exactly raises
// JetError(Unsupported): the write is refused rather than the index damaged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/jet/RowCodec.h"
#include "storage/jet/TableDef.h"

namespace vorenta::jet {

constexpr std::uint16_t kGeneralSortOrder = 0x0409;

// Why the engine cannot keep an index over this column exact ("its sort order
// is French (0x040C), ..."); empty when it can.
std::string IndexKeyRefusal(const Column& column);
// Whether the engine keeps an index over this column exact.
bool CanIndexColumn(const Column& column);
// The key bytes of one column's stored field.
std::vector<std::uint8_t> EncodeKeyColumn(const Column& column, const StoredField& field,
                                          bool ascending);
// The General sort order key of a text (no flag byte), e.g. a table name.
std::vector<std::uint8_t> GeneralTextKey(const std::u16string& text);
// The bytes that the General key of every text starting with `prefix` starts
// with: the primary codes of `prefix` without its trailing spaces (a text
// that ends after them leaves them out of its key).
std::string GeneralPrefixKey(const std::u16string& prefix);

// Keys of one column as an ascending index holds them without the flag byte,
// as bytes (unsigned, a shorter key first on a tie): what a range of keys is
// given in, whatever the index's direction.
// The key of `value` in `column` (Long: a Long value; Text: a text, of any
// length); JetError(Unsupported) as EncodeKeyColumn for other columns.
std::string ColumnKey(const Column& column, const Value& value);

// The keys of one column from `low` to `high`, both included, and every key
// that starts with `high` (a prefix is the range from itself to itself); an
// end not given is open. A null is never in a range.
struct ColumnKeyRange {
  std::optional<std::string> low, high;
};

// The first and last entry keys (as IndexTree::Range takes them) between
// which an index whose leading column is `column`, ascending or not, holds
// every row whose key in that column lies in `range`. They may take in
// some rows more (the caller tests each row), never fewer.
struct EntryKeyBounds {
  std::string from, to;
};
EntryKeyBounds EntryBoundsOf(const Column& column, bool ascending, const ColumnKeyRange& range);

}  // namespace vorenta::jet
