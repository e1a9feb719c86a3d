#pragma once
// The B-tree of one real index. Page layout (Jet 4):
//   0 type (0x03 intermediate, 0x04 leaf), 1 0x01, 2 free space (2),
//   4 owning TDEF page (4), 8 zero (4), 12 previous page at this level (4),
//   16 next page (4), 20 tail leaf page (4), 24 shared-prefix length (2),
//   27 entry-end bitmap (453 bytes: bit k set where an entry ends at
//   0x1E0 + k), 0x1E0 entries.
// Leaf entry = key + data page (3, big-endian) + slot (1); intermediate entry
// = the last key and data pointer of a child + child page (4, big-endian).
// Entries after the first omit the shared prefix. This writer stores pages
// without a shared prefix and without the tail shortcut; it reads both.
// The root page never moves (the definition points at it): a root that
// splits keeps its page and becomes the parent of two new pages.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "storage/jet/UsageMap.h"

namespace vorenta::jet {

class Pager;

// Key bytes; a string so that the short keys of numbers need no allocation.
using KeyBytes = std::string;

struct IndexEntry {
  KeyBytes key;
  std::uint32_t page = 0;  // data page of the row
  std::uint8_t slot = 0;
  std::uint32_t child = 0;  // intermediate entries only
  // Entries sort by key bytes, then by row pointer.
  bool operator<(const IndexEntry& o) const;
  bool SameRow(const IndexEntry& o) const {
    return key == o.key && page == o.page && slot == o.slot;
  }
};

struct IndexNode {
  std::uint32_t page = 0;
  bool leaf = true;
  std::uint32_t owner = 0;
  std::uint32_t prev = 0, next = 0, tail = 0;
  std::vector<IndexEntry> entries;
};

IndexNode ReadIndexNode(Pager& pager, std::uint32_t page);
// Whether the node's entries fit one page.
bool FitsPage(const IndexNode& node);
void WriteIndexNode(Pager& pager, const IndexNode& node);
// An empty leaf page image for a new index.
std::vector<std::uint8_t> EmptyLeafPage(std::uint32_t owner);

class IndexTree {
 public:
  // `map`: the index's usage map; `owner`: the table's TDEF page.
  IndexTree(Pager& pager, UsageMaps maps, std::uint32_t root, std::uint32_t map,
            std::uint32_t owner)
      : pager_(pager), maps_(maps), root_(root), map_(map), owner_(owner) {}

  // With `unique`, an entry with the same key already there is refused:
  // JetError(Constraint) with Jet's message. Returns whether the key is new
  // to the index (the definition counts distinct keys).
  bool Insert(const IndexEntry& entry, bool unique = false);
  enum class Removed { kMissing, kKeyGone, kKeyRemains };
  // Removes the entry for exactly this key and row.
  Removed Remove(const IndexEntry& entry);
  // The leaf entries whose keys lie from `from` to `to` (both included, as
  // key bytes), in key order: down from the root to the first leaf that can
  // hold `from`, then along the leaves' next links, which also reach leaves
  // Jet appended through its tail shortcut. Only reads; throws JetError
  // (CorruptFile) on a damaged tree.
  std::vector<IndexEntry> Range(const KeyBytes& from, const KeyBytes& to);
  // The same, handed to `visit` one at a time, so that a wide range holds
  // one leaf at a time.
  void VisitRange(const KeyBytes& from, const KeyBytes& to,
                  const std::function<void(const IndexEntry&)>& visit);
  // Every leaf entry in order (for checks); throws on a damaged tree.
  std::vector<IndexEntry> AllEntries();
  // The same, handed to `visit` one at a time, so that a check of a large
  // index holds one leaf at a time.
  void VisitEntries(const std::function<void(const IndexEntry&)>& visit);
  // Pages of the tree (for checks).
  std::vector<std::uint32_t> AllPages();

 private:
  struct Step {
    IndexNode node;
    std::size_t index;  // entry chosen in this intermediate node
  };
  std::vector<Step> PathTo(const IndexEntry& entry, IndexNode& leaf);
  bool NeighbourHasKey(const IndexNode& leaf, std::size_t at, const KeyBytes& key);
  void Fix(std::vector<Step>& path, IndexNode node);
  std::uint32_t NewPage();
  void FreePage(std::uint32_t page);
  // The pages of the subtree at `page`, each once; a page in `visited` is damage.
  void Collect(std::uint32_t page, int depth, std::unordered_set<std::uint32_t>& visited,
               std::vector<std::uint32_t>& pages);

  Pager& pager_;
  UsageMaps maps_;
  std::uint32_t root_, map_, owner_;
};

}  // namespace vorenta::jet
