#include "storage/jet/DataPageRead.h"

#include <string>

#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {

std::uint16_t SlotCount(const PageSource& file, std::uint32_t pageNumber, ByteSpan page) {
  if (page[0] != format::kPageData)
    ThrowCorrupt(file.Name(), pageNumber,
                 "expected a data page, found page type " + std::to_string(page[0]));
  const std::uint16_t count = Get16(page, format::kDataRowCountOffset);
  if (count > format::kMaxRowsPerPage)
    ThrowCorrupt(file.Name(), pageNumber,
                 "data page claims " + std::to_string(count) + " rows, more than a page can hold");
  return count;
}

SlotInfo ReadSlot(const PageSource& file, std::uint32_t pageNumber, ByteSpan page,
                  std::uint16_t slot) {
  const std::uint16_t count = Get16(page, format::kDataRowCountOffset);
  const std::size_t rowArea = format::kDataRowTableOffset + 2u * count;
  const std::uint16_t raw = Get16(page, format::kDataRowTableOffset + 2u * slot);
  SlotInfo s;
  const std::uint16_t flags = raw & format::kRowFlagDeleted;  // the two flag bits
  s.state = flags == format::kRowFlagDeleted    ? SlotState::Deleted
            : flags == format::kRowFlagOverflow ? SlotState::Overflow
            : flags == format::kRowFlagMoved    ? SlotState::Moved
                                                : SlotState::Live;
  if (s.state == SlotState::Deleted) return s;
  s.start = raw & format::kRowOffsetMask;
  s.end =
      slot == 0
          ? static_cast<std::uint16_t>(kPageSize)
          : static_cast<std::uint16_t>(Get16(page, format::kDataRowTableOffset + 2u * (slot - 1)) &
                                       format::kRowOffsetMask);
  if (s.start < rowArea || s.end > kPageSize || s.start > s.end)
    ThrowCorrupt(file.Name(), pageNumber,
                 "row " + std::to_string(slot) + " spans bytes " + std::to_string(s.start) + ".." +
                     std::to_string(s.end) + ", outside the page's row area (" +
                     std::to_string(rowArea) + "..4096)");
  return s;
}

RowData FindRow(const PageSource& file, std::uint32_t pointer, std::string_view what) {
  const std::uint32_t pageNumber = PointerPage(pointer);
  const std::uint8_t row = PointerRow(pointer);
  const std::string who(what);
  if (pageNumber == 0) ThrowCorrupt(file.Name(), who + " points at page 0, which holds no rows");
  RowData r;
  r.page = file.Read(pageNumber, who.c_str());
  r.pageNumber = pageNumber;
  const ByteSpan page(*r.page);
  const std::uint16_t count = SlotCount(file, pageNumber, page);
  if (row >= count)
    ThrowCorrupt(file.Name(), pageNumber,
                 who + " points at row " + std::to_string(row) + ", but the page has " +
                     std::to_string(count) + " rows");
  const SlotInfo s = ReadSlot(file, pageNumber, page, row);
  if (s.state == SlotState::Deleted || s.state == SlotState::Overflow)
    ThrowCorrupt(file.Name(), pageNumber,
                 who + " points at row " + std::to_string(row) + ", which is " +
                     (s.state == SlotState::Deleted ? "deleted" : "an overflow pointer"));
  r.start = s.start;
  r.end = s.end;
  return r;
}

}  // namespace vorenta::jet
