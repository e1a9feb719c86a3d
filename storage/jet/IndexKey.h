#pragma once
// Index keys: the bytes an index entry sorts by. Each key column is a flag
// byte and the value's bytes: flag 0x7F ascending, 0x80 descending (value
// bytes then inverted); a null is the flag 0x00 (0xFF descending) alone.
//   Long (and AutoNumber): big-endian with the sign bit flipped.
//   Text, General sort order (0x0409, version 0): one code per character,
//   then 01 00. Letters have one code for both cases (a/A 4A, b 4C, ... z 78),
//   digits 36..48, space 07, '_' 2B 03, '~' 2B 0F. Other characters need
//   Jet's extra-byte sections, which this engine does not write.
// A column or value the engine cannot encode exactly raises
// JetError(Unsupported): the write is refused rather than the index damaged.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/jet/RowCodec.h"
#include "storage/jet/TableDef.h"

namespace vorenta::jet {

constexpr std::uint16_t kGeneralSortOrder = 0x0409;

// Whether the engine keeps an index over this column exact.
bool CanIndexColumn(const Column& column);
// The key bytes of one column's stored field.
std::vector<std::uint8_t> EncodeKeyColumn(const Column& column, const StoredField& field,
                                          bool ascending);
// The General sort order codes of a text (no flag byte), e.g. a table name.
std::vector<std::uint8_t> GeneralTextKey(const std::u16string& text);

}  // namespace vorenta::jet
