#pragma once
// Data pages (type 0x01): rows and long-value rows as the write side changes
// them. Layout:
//   0 0x01, 1 0x01, 2 free space (2), 4 owner: TDEF page or "LVAL" (4),
//   8 zero (4), 12 slot count (2), 14 slot offsets (2 each).
// Rows are packed from the end of the page down: slot 0 ends at 4096, slot i
// ends where slot i-1 starts. The top bits of a slot offset are flags:
// 0x4000 overflow pointer, 0x8000 moved row, 0xC000 deleted.
// free space = 4096 - 14 - 2 * slots - bytes of rows. Slots are never
// renumbered: index entries point at them.

#include <cstdint>
#include <span>
#include <vector>

#include "storage/jet/Format.h"

namespace vorenta::jet {
class UsageMaps;
}

namespace vorenta::jet::datapage {

constexpr std::size_t kFreeSpaceOffset = format::kDataFreeSpaceOffset;
constexpr std::size_t kOwnerOffset = format::kDataOwnerOffset;
constexpr std::size_t kSlotCountOffset = format::kDataRowCountOffset;
constexpr std::size_t kSlotsOffset = format::kDataRowTableOffset;
constexpr std::uint16_t kOffsetMask = format::kRowOffsetMask;
constexpr std::uint16_t kOverflowPointer = format::kRowFlagOverflow;
constexpr std::uint16_t kMoved = format::kRowFlagMoved;
constexpr std::uint16_t kDeleted = format::kRowFlagDeleted;
constexpr std::uint16_t kMaxSlots = 255;  // a slot number is one byte in pointers
constexpr std::uint32_t kLvalOwner = format::kLvalOwner;
// Room a page must have left to stay in a free-space map.
constexpr std::size_t kFreeMapThreshold = 64;

struct Slot {
  std::uint16_t flags = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t Size() const { return end - begin; }
};

void Init(std::uint8_t* page, std::uint32_t owner);
bool IsDataPage(const std::uint8_t* page);
std::uint32_t Owner(const std::uint8_t* page);
std::uint16_t SlotCount(const std::uint8_t* page);
std::size_t FreeSpace(const std::uint8_t* page);
// The slot's flags and bytes; throws JetError(CorruptFile) naming `pageNo`
// when the offsets do not fit the page.
Slot GetSlot(const std::uint8_t* page, std::uint16_t slot, std::uint32_t pageNo);
std::span<const std::uint8_t> RowBytes(const std::uint8_t* page, const Slot& slot);
// Recomputes the free space field from the slots (the one source of truth).
std::size_t ComputeFreeSpace(const std::uint8_t* page, std::uint32_t pageNo);

bool CanAdd(const std::uint8_t* page, std::size_t size);
// Adds a row, in the first empty slot that nothing points at any more (a
// deleted one, or on a long-value page a freed one) or else in a new slot;
// requires CanAdd. Returns the slot number.
std::uint16_t AddRow(std::uint8_t* page, std::span<const std::uint8_t> row, std::uint16_t flags);
// Room for replacing slot `slot` by `size` bytes.
bool CanReplace(const std::uint8_t* page, std::uint16_t slot, std::size_t size, std::uint32_t pageNo);
// Replaces the slot's bytes and flags, repacking the page; requires CanReplace.
void ReplaceRow(std::uint8_t* page, std::uint16_t slot, std::span<const std::uint8_t> row,
                std::uint16_t flags, std::uint32_t pageNo);
// Marks the slot deleted and gives its bytes back to the page.
void DeleteRow(std::uint8_t* page, std::uint16_t slot, std::uint32_t pageNo);
// True when the page belongs in its table's (or column's) free-space map.
bool HasRoom(const std::uint8_t* page);

// Where a new row may go, from a free-space map: the last page with room
// (where rows are being added), then the first few (where deletes made room).
// A bounded number, so that finding room costs the same in any table.
std::vector<std::uint32_t> Candidates(UsageMaps& maps, std::uint32_t freeMap);

}  // namespace vorenta::jet::datapage
