#include "storage/jet/DataPage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/jet/JetError.h"

namespace vorenta::jet {

RowData FindRow(const PageSource& file, std::uint32_t pointer, const LazyText& what) {
  const std::uint32_t pageNumber = PointerPage(pointer);
  const std::uint8_t row = PointerRow(pointer);
  if (pageNumber == 0)
    ThrowCorrupt(file.Name(), what.Text() + " points at page 0, which holds no rows");
  RowData r;
  r.page = file.Read(pageNumber, what);
  r.pageNumber = pageNumber;
  const std::uint8_t* page = r.page->data();
  const std::uint16_t count = datapage::SlotCount(file.Name(), page, pageNumber);
  if (row >= count)
    ThrowCorrupt(file.Name(), pageNumber,
                 what.Text() + " points at row " + std::to_string(row) + ", but the page has " +
                     std::to_string(count) + " rows");
  const datapage::Slot s = datapage::ReadSlot(file.Name(), page, row, pageNumber);
  if (s.IsDeleted() || s.IsOverflow())
    ThrowCorrupt(file.Name(), pageNumber,
                 what.Text() + " points at row " + std::to_string(row) + ", which is " +
                     (s.IsDeleted() ? "deleted" : "an overflow pointer"));
  r.start = static_cast<std::uint16_t>(s.begin);
  r.end = static_cast<std::uint16_t>(s.end);
  return r;
}

}  // namespace vorenta::jet

namespace vorenta::jet::datapage {

namespace {

using format::kDataFreeSpaceOffset;
using format::kDataOwnerOffset;
using format::kDataRowCountOffset;
using format::kDataRowTableOffset;
using format::kRowFlagDeleted;
using format::kRowOffsetMask;

[[noreturn]] void Bad(std::string_view file, std::uint32_t pageNo, const std::string& what) {
  ThrowCorrupt(file, pageNo, "data page " + what);
}

// The count field as stored; only SlotCount hands it on, checked.
std::uint16_t StoredSlotCount(const std::uint8_t* page) { return Get16(page, kDataRowCountOffset); }

void SetFreeSpace(std::uint8_t* page, std::size_t free) {
  Put16(page, kDataFreeSpaceOffset, static_cast<std::uint32_t>(free));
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
  if (kDataRowTableOffset + 2 * count + bytes > kPageSize)
    Bad(file, pageNo, "has no room for its changed row (its free-space count is wrong)");
  std::size_t end = kPageSize;
  std::vector<std::uint8_t> area(kPageSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = end - rows[i].bytes.size();
    std::copy(rows[i].bytes.begin(), rows[i].bytes.end(),
              area.begin() + static_cast<std::ptrdiff_t>(begin));
    Put16(page, kDataRowTableOffset + 2 * i, static_cast<std::uint32_t>(begin | rows[i].flags));
    end = begin;
  }
  const std::size_t rowsStart = kDataRowTableOffset + 2 * count;
  std::memset(page + rowsStart, 0, end - rowsStart);
  std::memcpy(page + end, area.data() + end, kPageSize - end);
  Put16(page, kDataRowCountOffset, static_cast<std::uint32_t>(count));
  SetFreeSpace(page, end - rowsStart);
}

std::vector<Row> AllRows(std::string_view file, const std::uint8_t* page, std::uint32_t pageNo) {
  std::vector<Row> rows;
  const std::uint16_t count = SlotCount(file, page, pageNo);
  for (std::uint16_t i = 0; i < count; ++i) {
    const Slot s = ReadSlot(file, page, i, pageNo);
    const auto bytes = RowBytes(page, s);
    rows.push_back({s.flags, {bytes.begin(), bytes.end()}});
  }
  return rows;
}

// An empty slot nothing points at any more: a deleted one, or on a
// long-value page a freed one.
bool SlotIsFree(std::string_view file, const std::uint8_t* page, std::uint16_t slot,
                std::uint32_t pageNo) {
  const Slot s = ReadSlot(file, page, slot, pageNo);
  return s.Size() == 0 && (s.IsDeleted() || (Owner(page) == format::kLvalOwner && s.flags == 0));
}

}  // namespace

bool IsDataPage(const std::uint8_t* page) { return page[0] == format::kPageData; }
std::uint32_t Owner(const std::uint8_t* page) { return Get32(page, kDataOwnerOffset); }
bool IsDataPageOf(const std::uint8_t* page, std::uint32_t owner) {
  return IsDataPage(page) && Owner(page) == owner;
}

std::uint16_t SlotCount(std::string_view file, const std::uint8_t* page, std::uint32_t pageNo) {
  if (!IsDataPage(page))
    ThrowCorrupt(file, pageNo, "expected a data page, found page type " + std::to_string(page[0]));
  const std::uint16_t count = StoredSlotCount(page);
  if (count > format::kMaxRowsPerPage)
    ThrowCorrupt(file, pageNo,
                 "data page claims " + std::to_string(count) + " rows, more than a page can hold");
  return count;
}

Slot ReadSlot(std::string_view file, const std::uint8_t* page, std::uint16_t slot,
              std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(file, page, pageNo);
  if (slot >= count) Bad(file, pageNo, "has no row " + std::to_string(slot));
  const std::size_t rowArea = kDataRowTableOffset + 2u * count;
  const std::uint16_t raw = Get16(page, kDataRowTableOffset + 2u * slot);
  Slot s;
  s.flags = raw & kRowFlagDeleted;  // the two flag bits
  s.begin = raw & kRowOffsetMask;
  s.end =
      slot == 0 ? kPageSize : Get16(page, kDataRowTableOffset + 2u * (slot - 1)) & kRowOffsetMask;
  if (s.begin >= rowArea && s.begin <= s.end && s.end <= kPageSize) return s;
  // A deleted row is never read, so its offsets may be anything.
  if (s.IsDeleted()) {
    s.begin = s.end = rowArea;
    return s;
  }
  ThrowCorrupt(file, pageNo,
               "row " + std::to_string(slot) + " spans bytes " + std::to_string(s.begin) + ".." +
                   std::to_string(s.end) + ", outside the page's row area (" +
                   std::to_string(rowArea) + "..4096)");
}

std::span<const std::uint8_t> RowBytes(const std::uint8_t* page, const Slot& slot) {
  return {page + slot.begin, slot.Size()};
}

std::size_t FreeSpace(const std::uint8_t* page) { return Get16(page, kDataFreeSpaceOffset); }

std::size_t ComputeFreeSpace(std::string_view file, const std::uint8_t* page,
                             std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(file, page, pageNo);
  if (count == 0) return kPageSize - kDataRowTableOffset;
  const Slot last = ReadSlot(file, page, static_cast<std::uint16_t>(count - 1), pageNo);
  return last.begin - kDataRowTableOffset - 2 * std::size_t{count};
}

bool HoldsNoRows(std::string_view file, const std::uint8_t* page, std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(file, page, pageNo);
  for (std::uint16_t i = 0; i < count; ++i)
    if (!SlotIsFree(file, page, i, pageNo)) return false;
  return true;
}

void Init(std::uint8_t* page, std::uint32_t owner) {
  std::memset(page, 0, kPageSize);
  page[0] = format::kPageData;
  page[1] = 0x01;  // always 1 in pages Jet writes
  Put32(page, kDataOwnerOffset, owner);
  SetFreeSpace(page, kPageSize - kDataRowTableOffset);
}

bool CanAdd(const std::uint8_t* page, std::size_t size) {
  return StoredSlotCount(page) < kMaxSlots && FreeSpace(page) >= size + 2;
}

std::uint16_t AddRow(std::string_view file, std::uint8_t* page, std::span<const std::uint8_t> row,
                     std::uint16_t flags, std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(file, page, pageNo);
  for (std::uint16_t i = 0; i < count; ++i) {
    if (SlotIsFree(file, page, i, pageNo)) {
      ReplaceRow(file, page, i, row, flags, pageNo);
      return i;
    }
  }
  // The new row goes below the last one, the slot table grows by one slot:
  // both must fit whatever the page's free-space count says.
  const std::size_t end =
      count == 0 ? kPageSize
                 : ReadSlot(file, page, static_cast<std::uint16_t>(count - 1), pageNo).begin;
  const std::size_t slotsEnd = kDataRowTableOffset + 2 * (std::size_t{count} + 1);
  if (end < slotsEnd + row.size())
    Bad(file, pageNo,
        "counts " + std::to_string(FreeSpace(page)) + " bytes free, but its rows leave " +
            std::to_string(end < slotsEnd ? 0 : end - slotsEnd) + " for a new row of " +
            std::to_string(row.size()));
  const std::size_t begin = end - row.size();
  std::copy(row.begin(), row.end(), page + begin);
  Put16(page, kDataRowTableOffset + 2 * std::size_t{count},
        static_cast<std::uint32_t>(begin | flags));
  Put16(page, kDataRowCountOffset, count + 1u);
  SetFreeSpace(page, begin - slotsEnd);
  return count;
}

bool CanReplace(std::string_view file, const std::uint8_t* page, std::uint16_t slot,
                std::size_t size, std::uint32_t pageNo) {
  return ComputeFreeSpace(file, page, pageNo) + ReadSlot(file, page, slot, pageNo).Size() >= size;
}

namespace {

// Replaces a row where the page lies as Repack leaves it (each slot's bytes
// end where the previous slot's begin, from the page's end down, none
// outside the row area): the later slots' rows move by the difference in
// size, the row's new bytes go in its place and the room below the rows is
// cleared, which is what Repack would write, without copying every row out
// and back. False, touching nothing, for a page laid out otherwise or a row
// that does not fit.
bool ReplaceInPlace(std::uint8_t* page, std::uint16_t count, std::uint16_t slot,
                    std::span<const std::uint8_t> row, std::uint16_t flags) {
  const std::size_t rowArea = kDataRowTableOffset + 2 * std::size_t{count};
  const auto offset = [&](std::size_t i) {
    return std::size_t{Get16(page, kDataRowTableOffset + 2 * i)} & kRowOffsetMask;
  };
  std::size_t lowest = kPageSize;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = offset(i);
    if (begin < rowArea || begin > lowest) return false;
    lowest = begin;
  }
  const std::size_t begin = offset(slot);
  const std::size_t end = slot == 0 ? kPageSize : offset(slot - 1u);
  const std::size_t size = end - begin;
  if (row.size() > size && row.size() - size > lowest - rowArea) return false;
  const std::size_t newLowest = lowest + size - row.size();
  std::memmove(page + newLowest, page + lowest, begin - lowest);
  std::copy(row.begin(), row.end(), page + end - row.size());
  for (std::size_t i = slot + 1u; i < count; ++i) {
    const std::size_t at = kDataRowTableOffset + 2 * i;
    Put16(page, at, static_cast<std::uint32_t>(Get16(page, at) + size - row.size()));
  }
  Put16(page, kDataRowTableOffset + 2 * std::size_t{slot},
        static_cast<std::uint32_t>((end - row.size()) | flags));
  std::memset(page + rowArea, 0, newLowest - rowArea);
  SetFreeSpace(page, newLowest - rowArea);
  return true;
}

}  // namespace

void ReplaceRow(std::string_view file, std::uint8_t* page, std::uint16_t slot,
                std::span<const std::uint8_t> row, std::uint16_t flags, std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(file, page, pageNo);
  if (slot >= count) Bad(file, pageNo, "has no row " + std::to_string(slot));
  if (ReplaceInPlace(page, count, slot, row, flags)) return;
  auto rows = AllRows(file, page, pageNo);
  rows[slot] = {flags, {row.begin(), row.end()}};
  Repack(file, page, rows, pageNo);
}

void DeleteRow(std::string_view file, std::uint8_t* page, std::uint16_t slot,
               std::uint32_t pageNo) {
  ReplaceRow(file, page, slot, {}, kRowFlagDeleted, pageNo);
}

bool HasRoom(const std::uint8_t* page) {
  return StoredSlotCount(page) < kMaxSlots && FreeSpace(page) >= kFreeMapThreshold;
}

}  // namespace vorenta::jet::datapage
