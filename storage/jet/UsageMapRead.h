#pragma once
// Reading usage maps: which pages belong to a table, an index or a long-value
// column. (UsageMap.h holds the write side's map operations.) A map is a row
// on a data page, reached through a row pointer:
//
//   type 0 (inline):    0x00, start page (4), bitmap: bit k (LSB first) = page
//                       start + k (64 bytes = 512 pages in a 69-byte row)
//   type 1 (reference): 0x01, then page numbers (4 each) of type-0x05 pages;
//                       the n-th covers pages n * 32 736 ..; each 0x05 page
//                       has a 4-byte header and 4092 bytes of bitmap

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/jet/Pager.h"

namespace vorenta::jet {

// The pages set in the map stored at `pointer`, ascending. Every page must lie
// inside the file. `what` names the map's owner for error messages ("usage map
// of table 'data'"). Throws JetError (CorruptFile).
std::vector<std::uint32_t> DecodeUsageMap(const PageSource& file, std::uint32_t pointer,
                                          std::string_view what);

}  // namespace vorenta::jet
