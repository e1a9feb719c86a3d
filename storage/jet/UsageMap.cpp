#include "storage/jet/UsageMap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"

namespace vorenta::jet {
namespace {

using format::kMapInline;
using format::kMapInlineBitmapOffset;
using format::kMapPageBitmapOffset;
using format::kMapPageBits;
using format::kMapReference;
using format::kMapReferencePages;
constexpr std::size_t kGlobalMaxBitmap = 3900;
constexpr std::uint16_t kGlobalMapSlot = kGlobalMap & 0xFF;

[[noreturn]] void Bad(const Pager& pager, std::uint32_t map, const std::string& what) {
  ThrowCorrupt(pager.Path(), map >> 8, "usage map " + MapName(map) + " " + what);
}

void SetBit(std::uint8_t* bits, std::uint64_t bit, bool on) {
  const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
  if (on)
    bits[bit / 8] |= mask;
  else
    bits[bit / 8] &= static_cast<std::uint8_t>(~mask);
}

}  // namespace

std::string MapName(std::uint32_t map) {
  return std::to_string(map >> 8) + ":" + std::to_string(map & 0xFF);
}

std::vector<std::uint8_t> NewInlineMap() { return std::vector<std::uint8_t>(kInlineMapSize, 0); }

UsageMaps::Row UsageMaps::Locate(std::uint32_t map) {
  const std::uint32_t page = map >> 8;
  const auto slotNo = static_cast<std::uint16_t>(map & 0xFF);
  const std::uint8_t* p = pager_->Page(page);
  if (!datapage::IsDataPage(p)) Bad(*pager_, map, "is not on a data page");
  const auto slot = datapage::ReadSlot(pager_->Path(), p, slotNo, page);
  if (slot.flags != 0 || slot.Size() < kMapInlineBitmapOffset) Bad(*pager_, map, "is missing");
  const std::uint8_t kind = p[slot.begin];
  if (kind == kMapReference && slot.Size() < 1 + 4 * kMapReferencePages)
    Bad(*pager_, map, "is cut short");
  if (kind != kMapInline && kind != kMapReference) Bad(*pager_, map, "has an unknown form");
  return {page, slot.begin, slot.Size()};
}

bool UsageMaps::IsReference(const Row& r) { return pager_->Page(r.page)[r.begin] == kMapReference; }

std::uint32_t UsageMaps::MapPageOf(std::uint32_t map, const Row& r, std::size_t index) {
  const std::uint32_t mapPage = Get32(pager_->Page(r.page) + r.begin, 1 + 4 * index);
  if (mapPage != 0 && pager_->Page(mapPage)[0] != format::kPageUsageMap)
    Bad(*pager_, map, "points at page " + std::to_string(mapPage) + ", not a map page");
  return mapPage;
}

void UsageMaps::NewMapPage(std::uint32_t mapPage, std::uint64_t firstPage,
                           std::uint64_t firstFree) {
  std::uint8_t* m = pager_->Write(mapPage);
  std::fill(m, m + kPageSize, std::uint8_t{0});
  m[0] = format::kPageUsageMap;
  m[1] = 0x01;
  for (std::uint64_t bit = firstFree > firstPage ? firstFree - firstPage : 0; bit < kMapPageBits;
       ++bit)
    SetBit(m + kMapPageBitmapOffset, bit, true);
}

bool UsageMaps::Test(std::uint32_t map, std::uint32_t page) {
  const Row r = Locate(map);
  const std::uint8_t* p = pager_->Page(r.page) + r.begin;
  const bool global = map == kGlobalMap;
  if (p[0] == kMapInline) {
    const std::uint32_t start = Get32(p, 1);
    if (page < start) return false;
    const std::uint64_t bit = page - start;
    if (bit >= (r.size - kMapInlineBitmapOffset) * 8) return global;  // past the map: free
    return (p[kMapInlineBitmapOffset + bit / 8] >> (bit % 8)) & 1;
  }
  const std::uint32_t index = page / kMapPageBits;
  if (index >= kMapReferencePages) return global;
  const std::uint32_t mapPage = MapPageOf(map, r, index);
  if (mapPage == 0) return global;
  const std::uint32_t bit = page % kMapPageBits;
  return (pager_->Page(mapPage)[kMapPageBitmapOffset + bit / 8] >> (bit % 8)) & 1;
}

void UsageMaps::Set(std::uint32_t map, std::uint32_t page, bool on) {
  if (map == kGlobalMap) {
    SetGlobal(page, on);
    return;
  }
  Row r = Locate(map);
  const std::uint8_t* p = pager_->Page(r.page) + r.begin;
  if (p[0] == kMapInline) {
    const std::uint32_t start = Get32(p, 1);
    const std::uint64_t capacity = (r.size - kMapInlineBitmapOffset) * 8;
    if (page >= start && page - start < capacity) {
      SetBit(pager_->Write(r.page) + r.begin + kMapInlineBitmapOffset, page - start, on);
      return;
    }
    if (!on) return;
    Promote(map);
    r = Locate(map);
  }
  const std::uint32_t index = page / kMapPageBits;
  if (index >= kMapReferencePages) ThrowUnsupportedSize();
  std::uint32_t mapPage = MapPageOf(map, r, index);
  if (mapPage == 0) {
    if (!on) return;
    mapPage = Allocate();
    NewMapPage(mapPage, std::uint64_t{index} * kMapPageBits, UINT64_MAX);
    Put32(pager_->Write(r.page) + r.begin, 1 + 4 * index, mapPage);
  }
  SetBit(pager_->Write(mapPage) + kMapPageBitmapOffset, page % kMapPageBits, on);
}

void UsageMaps::ThrowUnsupportedSize() {
  throw JetError(ErrorKind::Unsupported,
                 "The database cannot grow past 2 GB, the most a Jet 4 file can hold; the "
                 "change was not made.");
}

void UsageMaps::Promote(std::uint32_t map) {
  const std::vector<std::uint32_t> pages = Pages(map);
  Row r = Locate(map);
  if (r.size < 1 + 4 * kMapReferencePages)
    Bad(*pager_, map, "is too short to become a reference map");
  std::uint8_t* w = pager_->Write(r.page) + r.begin;
  std::fill(w, w + r.size, std::uint8_t{0});
  w[0] = kMapReference;
  for (std::uint32_t page : pages) Set(map, page, true);
}

// Scans from one end for at most `limit` pages: inserts ask for pages with
// room on every row, and the answer must not cost more as the table grows.
std::vector<std::uint32_t> UsageMaps::Edge(std::uint32_t map, bool last, std::size_t limit) {
  const Row r = Locate(map);
  const std::uint8_t* p = pager_->Page(r.page) + r.begin;
  const std::uint32_t count = pager_->PageCount();
  std::vector<std::uint32_t> found;
  auto find = [&](const std::uint8_t* bits, std::size_t bytes, std::uint64_t first) {
    // Only the pages inside the file count (the global map marks those past
    // its end free).
    if (first >= count) return;
    bytes = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, (count - first + 7) / 8));
    for (std::size_t n = 0; n < bytes && found.size() < limit;) {
      // Eight empty bytes at a time: a full file's map is mostly zeros.
      if (n + 8 <= bytes) {
        std::uint64_t word;
        std::memcpy(&word, bits + (last ? bytes - n - 8 : n), sizeof word);
        if (word == 0) {
          n += 8;
          continue;
        }
      }
      const std::size_t i = last ? bytes - 1 - n : n;
      ++n;
      if (bits[i] == 0) continue;
      for (int k = 0; k < 8 && found.size() < limit; ++k) {
        const int b = last ? 7 - k : k;
        const std::uint64_t page = first + i * 8 + static_cast<std::uint32_t>(b);
        if (((bits[i] >> b) & 1) && page < count) found.push_back(static_cast<std::uint32_t>(page));
      }
    }
  };
  if (p[0] == kMapInline) {
    find(p + kMapInlineBitmapOffset, r.size - kMapInlineBitmapOffset, Get32(p, 1));
    return found;
  }
  for (std::size_t n = 0; n < kMapReferencePages && found.size() < limit; ++n) {
    const std::size_t i = last ? kMapReferencePages - 1 - n : n;
    const std::uint32_t mapPage = MapPageOf(map, r, i);
    if (mapPage == 0) continue;
    find(pager_->Page(mapPage) + kMapPageBitmapOffset, kPageSize - kMapPageBitmapOffset,
         std::uint64_t{i} * kMapPageBits);
  }
  return found;
}

std::vector<std::uint32_t> UsageMaps::MapPages(std::uint32_t map) {
  const Row r = Locate(map);
  std::vector<std::uint32_t> pages;
  if (!IsReference(r)) return pages;
  for (std::size_t i = 0; i < kMapReferencePages; ++i)
    if (const std::uint32_t mapPage = MapPageOf(map, r, i)) pages.push_back(mapPage);
  return pages;
}

bool UsageMaps::GrowGlobal(std::uint32_t page) {
  const Row r = Locate(kGlobalMap);
  const std::uint8_t* p = pager_->Page(r.page) + r.begin;
  const std::size_t needed = (page / 8 + 1 + 63) / 64 * 64;  // whole 64-byte steps
  if (needed > kGlobalMaxBitmap) return false;
  std::vector<std::uint8_t> row(p, p + r.size);
  row.resize(kMapInlineBitmapOffset + needed, 0xFF);  // pages past the end are free
  std::uint8_t* w = pager_->Write(r.page);
  if (!datapage::CanReplace(pager_->Path(), w, kGlobalMapSlot, row.size(), r.page)) return false;
  datapage::ReplaceRow(pager_->Path(), w, kGlobalMapSlot, row, 0, r.page);
  return true;
}

// The inline bitmap cannot grow past page 1: the map becomes a reference map
// whose first 0x05 page takes over what the bitmap knew.
void UsageMaps::PromoteGlobal() {
  const Row r = Locate(kGlobalMap);
  const std::uint8_t* p = pager_->Page(r.page) + r.begin;
  const std::vector<std::uint8_t> bits(p + kMapInlineBitmapOffset, p + r.size);
  const std::uint32_t mapPage = pager_->Append();
  // Pages the bitmap did not cover are free only past the end of the file.
  NewMapPage(mapPage, 0, pager_->PageCount());
  const std::uint64_t known = std::min<std::uint64_t>(
      {bits.size() * 8, std::uint64_t{mapPage}, std::uint64_t{kMapPageBits}});
  std::uint8_t* m = pager_->Write(mapPage) + kMapPageBitmapOffset;
  for (std::uint64_t page = 0; page < known; ++page)
    SetBit(m, page, (bits[page / 8] >> (page % 8)) & 1);
  std::vector<std::uint8_t> row(1 + 4 * kMapReferencePages, 0);
  row[0] = kMapReference;
  Put32(row.data(), 1, mapPage);
  datapage::ReplaceRow(pager_->Path(), pager_->Write(r.page), kGlobalMapSlot, row, 0, r.page);
  if (mapPage >= kMapPageBits) SetGlobalReference(mapPage, false);
}

// A 0x05 page for the global map's `index`-th range, made when the file first
// reaches it; like the promotion it marks free only pages past the end.
std::uint32_t UsageMaps::AddGlobalMapPage(std::size_t index) {
  const std::uint32_t mapPage = pager_->Append();
  NewMapPage(mapPage, std::uint64_t{index} * kMapPageBits, pager_->PageCount());
  const Row r = Locate(kGlobalMap);
  Put32(pager_->Write(r.page) + r.begin, 1 + 4 * index, mapPage);
  if (mapPage / kMapPageBits != index) SetGlobalReference(mapPage, false);
  return mapPage;
}

void UsageMaps::SetGlobalReference(std::uint32_t page, bool free) {
  const std::size_t index = page / kMapPageBits;
  if (index >= kMapReferencePages) {
    if (free) return;  // past the map counts as free already
    ThrowUnsupportedSize();
  }
  std::uint32_t mapPage = MapPageOf(kGlobalMap, Locate(kGlobalMap), index);
  if (mapPage == 0) {
    if (free) return;
    mapPage = AddGlobalMapPage(index);
  }
  SetBit(pager_->Write(mapPage) + kMapPageBitmapOffset, page % kMapPageBits, free);
}

void UsageMaps::SetGlobal(std::uint32_t page, bool free) {
  const Row r = Locate(kGlobalMap);
  if (IsReference(r)) {
    SetGlobalReference(page, free);
    return;
  }
  if (Get32(pager_->Page(r.page) + r.begin, 1) != 0)
    Bad(*pager_, kGlobalMap, "has a form this engine does not change");
  if (page / 8 < r.size - kMapInlineBitmapOffset) {
    SetBit(pager_->Write(r.page) + r.begin + kMapInlineBitmapOffset, page, free);
    return;
  }
  if (free) return;  // past the map counts as free already
  if (!GrowGlobal(page)) {
    PromoteGlobal();
    SetGlobalReference(page, false);
    return;
  }
  SetGlobal(page, false);
}

std::uint32_t UsageMaps::Allocate() {
  // Only pages the map marks free are used again; the others come from the end.
  const std::vector<std::uint32_t> free = Lowest(kGlobalMap, 1);
  // The header and the global map's own page are never free: a map that says
  // so is damaged, and the page would be overwritten.
  if (!free.empty() && free.front() <= (kGlobalMap >> 8))
    ThrowCorrupt(pager_->Path(), free.front(),
                 "the global usage map marks this page free, but it holds the " +
                     std::string(free.front() == 0 ? "header" : "global usage map"));
  if (!free.empty()) audit_(*pager_, free.front());
  const std::uint32_t page = free.empty() ? pager_->Append() : free.front();
  SetGlobal(page, false);
  return page;
}

std::uint32_t UsageMaps::AllocateFor(std::uint32_t map) {
  const std::uint32_t page = Allocate();
  if (Test(map, page))
    ThrowCorrupt(pager_->Path(), page,
                 "the global usage map marks this page free, but usage map " + MapName(map) +
                     " already lists it");
  Set(map, page, true);
  return page;
}

void UsageMaps::Free(std::uint32_t page) { SetGlobal(page, true); }

std::vector<std::uint32_t> UsageMaps::RoomCandidates(std::uint32_t freeMap) {
  constexpr std::size_t kFirstPages = 8;
  std::vector<std::uint32_t> pages;
  if (auto last = Highest(freeMap)) pages.push_back(*last);
  for (std::uint32_t page : Lowest(freeMap, kFirstPages))
    if (pages.empty() || page != pages.front()) pages.push_back(page);
  return pages;
}

// Reading.
namespace {

[[noreturn]] void ThrowPastEnd(const PageSource& file, std::uint32_t mapPage, std::string_view what,
                               std::uint64_t page) {
  ThrowCorrupt(file.Name(), mapPage,
               std::string(what) + " lists page " + std::to_string(page) +
                   ", past the end of the file (" + std::to_string(file.PageCount()) + " pages)");
}

// Appends the pages of `bitmap` (bit k = page first + k).
void AddPages(const PageSource& file, std::uint32_t mapPage, ByteSpan bitmap, std::uint64_t first,
              std::string_view what, std::vector<std::uint32_t>& pages) {
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    const std::uint8_t byte = bitmap[i];
    if (byte == 0) continue;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((byte & (1u << bit)) == 0) continue;
      const std::uint64_t page = first + i * 8 + bit;
      if (page >= file.PageCount()) ThrowPastEnd(file, mapPage, what, page);
      pages.push_back(static_cast<std::uint32_t>(page));
    }
  }
}

// Throws for the first page of `bitmap` past the end of the file; looks only
// at the bits from the end of the file on.
void CheckPastEnd(const PageSource& file, std::uint32_t mapPage, ByteSpan bitmap,
                  std::uint64_t first, std::string_view what) {
  const std::uint64_t count = file.PageCount();
  for (std::size_t i = first >= count ? 0 : static_cast<std::size_t>((count - first) / 8);
       i < bitmap.size(); ++i)
    for (unsigned bit = 0; bit < 8 && bitmap[i] != 0; ++bit) {
      const std::uint64_t page = first + i * 8 + bit;
      if ((bitmap[i] & (1u << bit)) && page >= count) ThrowPastEnd(file, mapPage, what, page);
    }
}

// Checks the form of the map at `pointer` and calls `visit(mapPage, bitmap,
// first)` for each of its bitmaps, in ascending order of pages: the row's own
// for an inline map, each 0x05 page's for a reference map.
template <typename Visit>
void ForEachBitmap(const PageSource& file, std::uint32_t pointer, std::string_view what,
                   Visit&& visit) {
  const RowData row = FindRow(file, pointer, what);
  const ByteSpan map = row.Data();
  if (map.empty()) ThrowCorrupt(file.Name(), row.pageNumber, std::string(what) + " is empty");
  switch (map[0]) {
    case format::kMapInline: {
      if (map.size() < format::kMapInlineBitmapOffset)
        ThrowCorrupt(file.Name(), row.pageNumber, std::string(what) + " is cut short");
      const std::uint32_t start = Get32(map, format::kMapInlineStartOffset);
      visit(row.pageNumber, map.subspan(format::kMapInlineBitmapOffset), std::uint64_t{start});
      return;
    }
    case format::kMapReference: {
      const std::size_t count = (map.size() - format::kMapReferencePagesOffset) / 4;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t mapPage = Get32(map, format::kMapReferencePagesOffset + 4 * i);
        if (mapPage == 0) continue;
        const std::string who = std::string(what) + " (bitmap page)";
        const PageRef bits = file.Read(mapPage, who.c_str());
        if ((*bits)[0] != format::kPageUsageMap)
          ThrowCorrupt(file.Name(), mapPage,
                       std::string(what) + " uses this page as a usage-map page, but its type is " +
                           std::to_string((*bits)[0]));
        visit(mapPage, ByteSpan(*bits).subspan(format::kMapPageBitmapOffset),
              static_cast<std::uint64_t>(i) * format::kMapPageBits);
      }
      return;
    }
    default:
      ThrowCorrupt(file.Name(), row.pageNumber,
                   std::string(what) + " has unknown map type " + std::to_string(map[0]));
  }
}

}  // namespace

std::vector<std::uint32_t> DecodeUsageMap(const PageSource& file, std::uint32_t pointer,
                                          std::string_view what) {
  std::vector<std::uint32_t> pages;
  ForEachBitmap(file, pointer, what,
                [&](std::uint32_t mapPage, ByteSpan bitmap, std::uint64_t first) {
                  AddPages(file, mapPage, bitmap, first, what, pages);
                });
  return pages;
}

void CheckUsageMap(const PageSource& file, std::uint32_t pointer, std::string_view what) {
  ForEachBitmap(file, pointer, what,
                [&](std::uint32_t mapPage, ByteSpan bitmap, std::uint64_t first) {
                  CheckPastEnd(file, mapPage, bitmap, first, what);
                });
}

}  // namespace vorenta::jet
