#pragma once
// Reading data pages (type 0x01), the home of rows, long-value (LVAL) rows and
// usage-map rows. (DataPage.h holds the write side's page operations.)
//
//   0  0x01, 0x01           2  free space (2)
//   4  owner: TDEF page of the table, "LVAL" for long-value pages, 0 for pages
//      holding usage maps
//   12 number of row slots (2), then 2 bytes per slot
//
// A slot holds the row's start offset in its low 13 bits and two flags on top:
// 0x4000 alone = the slot holds a 4-byte pointer (row number, 3-byte page) to
// the row's new home; 0x8000 alone = the row there was moved here (reach it
// through its pointer); both = deleted. Rows are packed from the end of the
// page downwards: slot 0 ends at 4096, slot i ends where slot i-1 starts.

#include <cstdint>
#include <string_view>

#include "storage/jet/Coding.h"
#include "storage/jet/Pager.h"

namespace vorenta::jet {

enum class SlotState : std::uint8_t { Live, Overflow, Moved, Deleted };

struct SlotInfo {
  SlotState state = SlotState::Live;
  std::uint16_t start = 0;  // row bytes are [start, end)
  std::uint16_t end = 0;
};

// One row's bytes together with the page that holds them.
struct RowData {
  PageRef page;
  std::uint32_t pageNumber = 0;
  std::uint16_t start = 0;
  std::uint16_t end = 0;
  ByteSpan Data() const { return ByteSpan(*page).subspan(start, end - start); }
};

// The number of slots on data page `pageNumber`; checks that the page is a data
// page and that its slot table fits. Throws JetError (CorruptFile).
std::uint16_t SlotCount(const PageSource& file, std::uint32_t pageNumber, ByteSpan page);

// Slot `slot` (< SlotCount) of the page. For Deleted slots the bounds are not
// checked; for the others [start, end) lies inside the page's row area.
SlotInfo ReadSlot(const PageSource& file, std::uint32_t pageNumber, ByteSpan page,
                  std::uint16_t slot);

// The row a pointer (row number in the low byte, page above) points at, which
// must be a live or moved row on a data page. `what` names the pointer's owner
// in error messages ("long value of column 'Notes'").
RowData FindRow(const PageSource& file, std::uint32_t pointer, std::string_view what);

// The owner field of a data page (TDEF page number, or format::kLvalOwner).
inline std::uint32_t DataPageOwner(ByteSpan page) { return Get32(page, 4); }

}  // namespace vorenta::jet
