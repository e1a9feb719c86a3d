#include "storage/jet/DataPage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/jet/UsageMap.h"

namespace vorenta::jet::datapage {
namespace {

[[noreturn]] void Bad(std::uint32_t pageNo, const std::string& what) {
  throw JetError(ErrorKind::CorruptFile,
                 "The database is damaged: data page " + std::to_string(pageNo) + " " + what + ".");
}

void SetFreeSpace(std::uint8_t* page, std::size_t free) { Put16(page, kFreeSpaceOffset, static_cast<std::uint32_t>(free)); }

struct Row {
  std::uint16_t flags;
  std::vector<std::uint8_t> bytes;
};

void Repack(std::uint8_t* page, const std::vector<Row>& rows) {
  const std::size_t count = rows.size();
  std::size_t end = kPageSize;
  std::vector<std::uint8_t> area(kPageSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = end - rows[i].bytes.size();
    std::copy(rows[i].bytes.begin(), rows[i].bytes.end(), area.begin() + static_cast<std::ptrdiff_t>(begin));
    Put16(page, kSlotsOffset + 2 * i, static_cast<std::uint32_t>(begin | rows[i].flags));
    end = begin;
  }
  const std::size_t rowsStart = kSlotsOffset + 2 * count;
  std::memset(page + rowsStart, 0, end - rowsStart);
  std::memcpy(page + end, area.data() + end, kPageSize - end);
  Put16(page, kSlotCountOffset, static_cast<std::uint32_t>(count));
  SetFreeSpace(page, end - rowsStart);
}

std::vector<Row> AllRows(const std::uint8_t* page, std::uint32_t pageNo) {
  std::vector<Row> rows;
  for (std::uint16_t i = 0; i < SlotCount(page); ++i) {
    const Slot s = GetSlot(page, i, pageNo);
    const auto bytes = RowBytes(page, s);
    rows.push_back({s.flags, {bytes.begin(), bytes.end()}});
  }
  return rows;
}

}  // namespace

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

Slot GetSlot(const std::uint8_t* page, std::uint16_t slot, std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(page);
  if (kSlotsOffset + 2 * std::size_t{count} > kPageSize) Bad(pageNo, "claims more row slots than fit");
  if (slot >= count) Bad(pageNo, "has no row " + std::to_string(slot));
  const std::uint16_t raw = Get16(page, kSlotsOffset + 2 * slot);
  const std::size_t begin = raw & kOffsetMask;
  const std::size_t end = slot == 0 ? kPageSize : Get16(page, kSlotsOffset + 2 * (slot - 1)) & kOffsetMask;
  if (begin < kSlotsOffset + 2 * std::size_t{count} || begin > end || end > kPageSize)
    Bad(pageNo, "has a row " + std::to_string(slot) + " outside the page");
  return {static_cast<std::uint16_t>(raw & ~kOffsetMask), begin, end};
}

std::span<const std::uint8_t> RowBytes(const std::uint8_t* page, const Slot& slot) {
  return {page + slot.begin, slot.Size()};
}

std::size_t ComputeFreeSpace(const std::uint8_t* page, std::uint32_t pageNo) {
  const std::uint16_t count = SlotCount(page);
  if (count == 0) return kPageSize - kSlotsOffset;
  const Slot last = GetSlot(page, static_cast<std::uint16_t>(count - 1), pageNo);
  return last.begin - kSlotsOffset - 2 * std::size_t{count};
}

bool CanAdd(const std::uint8_t* page, std::size_t size) {
  return SlotCount(page) < kMaxSlots && FreeSpace(page) >= size + 2;
}

std::uint16_t AddRow(std::uint8_t* page, std::span<const std::uint8_t> row, std::uint16_t flags) {
  const std::uint16_t count = SlotCount(page);
  const bool longValues = Owner(page) == kLvalOwner;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t raw = Get16(page, kSlotsOffset + 2 * i);
    const std::size_t begin = raw & kOffsetMask;
    const std::size_t end = i == 0 ? kPageSize : Get16(page, kSlotsOffset + 2 * (i - 1)) & kOffsetMask;
    const std::uint16_t slotFlags = raw & ~kOffsetMask;
    if (begin == end && (slotFlags == kDeleted || (longValues && slotFlags == 0))) {
      ReplaceRow(page, i, row, flags, 0);
      return i;
    }
  }
  const std::size_t end = count == 0 ? kPageSize : Get16(page, kSlotsOffset + 2 * (count - 1)) & kOffsetMask;
  const std::size_t begin = end - row.size();
  std::copy(row.begin(), row.end(), page + begin);
  Put16(page, kSlotsOffset + 2 * std::size_t{count}, static_cast<std::uint32_t>(begin | flags));
  Put16(page, kSlotCountOffset, count + 1u);
  SetFreeSpace(page, FreeSpace(page) - row.size() - 2);
  return count;
}

bool CanReplace(const std::uint8_t* page, std::uint16_t slot, std::size_t size, std::uint32_t pageNo) {
  return FreeSpace(page) + GetSlot(page, slot, pageNo).Size() >= size;
}

void ReplaceRow(std::uint8_t* page, std::uint16_t slot, std::span<const std::uint8_t> row,
                std::uint16_t flags, std::uint32_t pageNo) {
  auto rows = AllRows(page, pageNo);
  rows[slot] = {flags, {row.begin(), row.end()}};
  Repack(page, rows);
}

void DeleteRow(std::uint8_t* page, std::uint16_t slot, std::uint32_t pageNo) {
  ReplaceRow(page, slot, {}, kDeleted, pageNo);
}

std::vector<std::uint32_t> Candidates(UsageMaps& maps, std::uint32_t freeMap) {
  constexpr std::size_t kFirstPages = 8;
  std::vector<std::uint32_t> pages;
  if (auto last = maps.Highest(freeMap)) pages.push_back(*last);
  for (std::uint32_t page : maps.Lowest(freeMap, kFirstPages))
    if (pages.empty() || page != pages.front()) pages.push_back(page);
  return pages;
}

bool HasRoom(const std::uint8_t* page) {
  return SlotCount(page) < kMaxSlots && FreeSpace(page) >= kFreeMapThreshold;
}

}  // namespace vorenta::jet::datapage
