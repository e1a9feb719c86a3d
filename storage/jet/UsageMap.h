#pragma once
// Usage maps: which pages belong to a table, an index or a long-value column,
// which of those have room, and (the global map, page 1 row 0) which pages of
// the file are free: decoded for reading (DecodeUsageMap, strict: every page
// listed must exist) and read and changed through the pager (UsageMaps). A
// map is a row on a data page, named by a row pointer (page << 8 | slot).
// Two forms:
//   inline    0x00, start page (4), bitmap: bit k (LSB first) = page start+k;
//             64 bytes (512 pages) for table maps; the global map grows.
//   reference 0x01, 17 page numbers (4 each) of 0x05 pages; the n-th covers
//             pages n * 32736 ...; a 0x05 page is 05 01 00 00 + 4092 bytes.
// A table map that needs a page beyond its 512 is turned into a reference
// map. In the global map a set bit is a free page, pages past the end of the
// file included. The global map grows inline on page 1 while page 1 has room
// (about 31,000 pages), then becomes a reference map whose 0x05 pages are
// added as the file reaches them; a new 0x05 page marks free only the pages
// past the end of the file, so a page is handed out again only when a bit
// says it is free. Pages are only ever found through these maps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorenta::jet {

class Pager;
class PageSource;

// The pages set in the map stored at `pointer`, ascending. Every page must lie
// inside the file. `what` names the map's owner for error messages ("usage map
// of table 'data'"). Throws JetError (CorruptFile).
std::vector<std::uint32_t> DecodeUsageMap(const PageSource& file, std::uint32_t pointer,
                                          std::string_view what);
// The same checks as DecodeUsageMap, the same error, without listing the
// pages: its cost does not grow with the map (for a change, which must not
// cost more as the table grows).
void CheckUsageMap(const PageSource& file, std::uint32_t pointer, std::string_view what);

constexpr std::uint32_t kGlobalMap = (1u << 8) | 0u;
constexpr std::size_t kInlineMapSize = 69;

// The bytes of a new empty inline map row.
std::vector<std::uint8_t> NewInlineMap();

// A map's row pointer as messages show it: page:slot.
std::string MapName(std::uint32_t map);

// Asked before a page that the global map marks free is used again; throws
// JetError (CorruptFile) when something still holds the page. Who may hold a
// page is known only above the maps (PageReuse.h).
using FreePageAudit = void (*)(Pager& pager, std::uint32_t page);

class UsageMaps {
 public:
  // `audit` must not be null.
  UsageMaps(Pager& pager, FreePageAudit audit) : pager_(&pager), audit_(audit) {}

  bool Test(std::uint32_t map, std::uint32_t page);
  void Set(std::uint32_t map, std::uint32_t page, bool on);
  // The pages whose bit is set, in ascending order (for the global map: the
  // free pages inside the file).
  std::vector<std::uint32_t> Pages(std::uint32_t map) { return Edge(map, false, SIZE_MAX); }
  // The highest page whose bit is set.
  std::optional<std::uint32_t> Highest(std::uint32_t map) {
    const auto pages = Edge(map, true, 1);
    return pages.empty() ? std::nullopt : std::optional<std::uint32_t>(pages[0]);
  }
  // The `limit` lowest pages whose bit is set, in ascending order.
  std::vector<std::uint32_t> Lowest(std::uint32_t map, std::size_t limit) {
    return Edge(map, false, limit);
  }
  // The 0x05 pages of a reference map (none for an inline one).
  std::vector<std::uint32_t> MapPages(std::uint32_t map);
  // Where a new row may go, from a free-space map: the last page with room
  // (where rows are being added), then the first few (where deletes made
  // room). A bounded number, so that finding room costs the same in any table.
  std::vector<std::uint32_t> RoomCandidates(std::uint32_t freeMap);

  // A page for new use: the lowest free page of the file (audited first),
  // else a new one at the end; either way cleared in the global map. The
  // caller formats it.
  std::uint32_t Allocate();
  // Allocate for the structure whose usage map is `map`, and set it there; a
  // page the map already lists is in use, so the global map was wrong: JetError
  // (CorruptFile) before the page is touched.
  std::uint32_t AllocateFor(std::uint32_t map);
  // Gives a page back to the file (set in the global map).
  void Free(std::uint32_t page);

 private:
  struct Row {
    std::uint32_t page;
    std::size_t begin;
    std::size_t size;
  };
  Row Locate(std::uint32_t map);
  std::vector<std::uint32_t> Edge(std::uint32_t map, bool last, std::size_t limit);
  bool IsReference(const Row& r);
  // The 0x05 page of a reference map's `index`-th range (0: none), checked.
  std::uint32_t MapPageOf(std::uint32_t map, const Row& r, std::size_t index);
  // Formats a 0x05 page for pages firstPage...; those from firstFree on set.
  void NewMapPage(std::uint32_t mapPage, std::uint64_t firstPage, std::uint64_t firstFree);
  void SetGlobal(std::uint32_t page, bool free);
  void SetGlobalReference(std::uint32_t page, bool free);
  // False when page 1 has no room for a bitmap that covers `page`.
  bool GrowGlobal(std::uint32_t page);
  void PromoteGlobal();
  std::uint32_t AddGlobalMapPage(std::size_t index);
  void Promote(std::uint32_t map);
  [[noreturn]] static void ThrowUnsupportedSize();

  Pager* pager_;  // borrowed
  FreePageAudit audit_;
};

}  // namespace vorenta::jet
