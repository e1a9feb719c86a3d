#include "storage/jet/DataPage.h"

#include <algorithm>
#include <cstring>
#include <string>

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

RowData FindRow(const PageSource& file, std::uint32_t pointer, const LazyText& what) {
  const std::uint32_t pageNumber = PointerPage(pointer);
  const std::uint8_t row = PointerRow(pointer);
  if (pageNumber == 0)
    ThrowCorrupt(file.Name(), what.Text() + " points at page 0, which holds no rows");
  RowData r;
  r.page = file.Read(pageNumber, what);
  r.pageNumber = pageNumber;
  const ByteSpan page(*r.page);
  const std::uint16_t count = SlotCount(file, pageNumber, page);
  if (row >= count)
    ThrowCorrupt(file.Name(), pageNumber,
                 what.Text() + " points at row " + std::to_string(row) + ", but the page has " +
                     std::to_string(count) + " rows");
  const SlotInfo s = ReadSlot(file, pageNumber, page, row);
  if (s.state == SlotState::Deleted || s.state == SlotState::Overflow)
    ThrowCorrupt(file.Name(), pageNumber,
                 what.Text() + " points at row " + std::to_string(row) + ", which is " +
                     (s.state == SlotState::Deleted ? "deleted" : "an overflow pointer"));
  r.start = s.start;
  r.end = s.end;
  return r;
}

}  // namespace vorenta::jet

namespace vorenta::jet::datapage {

namespace {

[[noreturn]] void Bad(std::string_view file, std::uint32_t pageNo, const std::string& what) {
  ThrowCorrupt(file, pageNo, "data page " + what);
}

void SetFreeSpace(std::uint8_t* page, std::size_t free) {
  Put16(page, kFreeSpaceOffset, static_cast<std::uint32_t>(free));
}

struct Row {
  std::uint16_t flags;
  std::vector<std::uint8_t> bytes;
};

// Rewrites the page's slots and rows from `rows`; refuses rows that do not fit
// (the page's own free-space count is not trusted for that).
void Repack(std::string_view file, std::uint8_t* page, const std::vector<Row>& rows,
            std::uint32_t pageNo) {
  const std::size_t count = rows.size();
  std::size_t bytes = 0;
  for (const Row& r : rows) bytes += r.bytes.size();
  if (kSlotsOffset + 2 * count + bytes > kPageSize)
    Bad(file, pageNo, "has no room for its changed row (its free-space count is wrong)");
  std::size_t end = kPageSize;
  std::vector<std::uint8_t> area(kPageSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = end - rows[i].bytes.size();
    std::copy(rows[i].bytes.begin(), rows[i].bytes.end(),
              area.begin() + static_cast<std::ptrdiff_t>(begin));
    Put16(page, kSlotsOffset + 2 * i, static_cast<std::uint32_t>(begin | rows[i].flags));
    end = begin;
  }
  const std::size_t rowsStart = kSlotsOffset + 2 * count;
  std::memset(page + rowsStart, 0, end - rowsStart);
  std::memcpy(page + end, area.data() + end, kPageSize - end);
  Put16(page, kSlotCountOffset, static_cast<std::uint32_t>(count));
  SetFreeSpace(page, end - rowsStart);
}

std::vector<Row> AllRows(std::string_view file, const std::uint8_t* page, std::uint32_t pageNo) {
  std::vector<Row> rows;
  for (std::uint16_t i = 0; i < SlotCount(page); ++i) {
    const Slot s = GetSlot(file, page, i, pageNo);
    const auto bytes = RowBytes(page, s);
    rows.push_back({s.flags, {bytes.begin(), bytes.end()}});
  }
  return rows;
}

// An empty slot nothing points at any more: a deleted one, or on a
// long-value page a freed one.
bool SlotIsFree(const std::uint8_t* page, std::uint16_t slot) {
  const std::uint16_t raw = Get16(page, kSlotsOffset + 2 * slot);
  const std::size_t begin = raw & kOffsetMask;
  const std::size_t end =
      slot == 0 ? kPageSize : Get16(page, kSlotsOffset + 2 * (slot - 1)) & kOffsetMask;
  const std::uint16_t flags = raw & ~kOffsetMask;
  return begin == end && (flags == kDeleted || (Owner(page) == kLvalOwner && flags == 0));
}

}  // namespace

bool HoldsNoRows(const std::uint8_t* page) {
  for (std::uint16_t i = 0; i < SlotCount(page); ++i)
    if (!SlotIsFree(page, i)) return false;
  return true;
}

void Init(std::uint8_t* page, std::uint32_t owner) {
  std::memset(page, 0, kPageSize);
  page[0] = 0x01;
  page[1] = 0x01;
  Put32(page, kOwnerOffset, owner);
  SetFreeSpace(page, kPageSize - kSlotsOffset);
}

bool IsDataPage(const std::uint8_t* page) { return page[0] == 0x01 && page[1] == 0x01; }
std::uint32_t Owner(const std::uint8_t* page) { return Get32(page, kOwnerOffset); }
std::uint16_t SlotCount(const std::uint8_t* page) { return Get16(page, kSlotCountOffset); }
std::size_t FreeSpace(const std::uint8_t* page) { return Get16(page, kFreeSpaceOffset); }

Slot GetSlot(std::string_view file, const std::uint8_t* page, std::uint16_t slot,
             std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(page);
  if (kSlotsOffset + 2 * std::size_t{count} > kPageSize)
    Bad(file, pageNo, "claims more row slots than fit");
  if (slot >= count) Bad(file, pageNo, "has no row " + std::to_string(slot));
  const std::uint16_t raw = Get16(page, kSlotsOffset + 2 * slot);
  const std::size_t begin = raw & kOffsetMask;
  const std::size_t end =
      slot == 0 ? kPageSize : Get16(page, kSlotsOffset + 2 * (slot - 1)) & kOffsetMask;
  if (begin < kSlotsOffset + 2 * std::size_t{count} || begin > end || end > kPageSize)
    Bad(file, pageNo, "has a row " + std::to_string(slot) + " outside the page");
  return {static_cast<std::uint16_t>(raw & ~kOffsetMask), begin, end};
}

std::span<const std::uint8_t> RowBytes(const std::uint8_t* page, const Slot& slot) {
  return {page + slot.begin, slot.Size()};
}

std::size_t ComputeFreeSpace(std::string_view file, const std::uint8_t* page,
                             std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(page);
  if (count == 0) return kPageSize - kSlotsOffset;
  const Slot last = GetSlot(file, page, static_cast<std::uint16_t>(count - 1), pageNo);
  return last.begin - kSlotsOffset - 2 * std::size_t{count};
}

bool CanAdd(const std::uint8_t* page, std::size_t size) {
  return SlotCount(page) < kMaxSlots && FreeSpace(page) >= size + 2;
}

std::uint16_t AddRow(std::string_view file, std::uint8_t* page, std::span<const std::uint8_t> row,
                     std::uint16_t flags, std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(page);
  for (std::uint16_t i = 0; i < count; ++i) {
    if (SlotIsFree(page, i)) {
      ReplaceRow(file, page, i, row, flags, pageNo);
      return i;
    }
  }
  // The new row goes below the last one, the slot table grows by one slot:
  // both must fit whatever the page's free-space count says.
  const std::size_t end =
      count == 0 ? kPageSize
                 : GetSlot(file, page, static_cast<std::uint16_t>(count - 1), pageNo).begin;
  const std::size_t slotsEnd = kSlotsOffset + 2 * (std::size_t{count} + 1);
  if (end < slotsEnd + row.size())
    Bad(file, pageNo,
        "counts " + std::to_string(FreeSpace(page)) + " bytes free, but its rows leave " +
            std::to_string(end < slotsEnd ? 0 : end - slotsEnd) + " for a new row of " +
            std::to_string(row.size()));
  const std::size_t begin = end - row.size();
  std::copy(row.begin(), row.end(), page + begin);
  Put16(page, kSlotsOffset + 2 * std::size_t{count}, static_cast<std::uint32_t>(begin | flags));
  Put16(page, kSlotCountOffset, count + 1u);
  SetFreeSpace(page, begin - slotsEnd);
  return count;
}

bool CanReplace(std::string_view file, const std::uint8_t* page, std::uint16_t slot,
                std::size_t size, std::uint32_t pageNo) {
  return ComputeFreeSpace(file, page, pageNo) + GetSlot(file, page, slot, pageNo).Size() >= size;
}

void ReplaceRow(std::string_view file, std::uint8_t* page, std::uint16_t slot,
                std::span<const std::uint8_t> row, std::uint16_t flags, std::uint32_t pageNo) {
  auto rows = AllRows(file, page, pageNo);
  if (slot >= rows.size()) Bad(file, pageNo, "has no row " + std::to_string(slot));
  rows[slot] = {flags, {row.begin(), row.end()}};
  Repack(file, page, rows, pageNo);
}

void DeleteRow(std::string_view file, std::uint8_t* page, std::uint16_t slot,
               std::uint32_t pageNo) {
  ReplaceRow(file, page, slot, {}, kDeleted, pageNo);
}

bool HasRoom(const std::uint8_t* page) {
  return SlotCount(page) < kMaxSlots && FreeSpace(page) >= kFreeMapThreshold;
}

}  // namespace vorenta::jet::datapage
