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
#include <optional>
#include <span>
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
  // The same for many entries at once, given in entry order (sorted by
  // IndexEntry's <): each leaf they fall in is read and written once for all
  // of its entries (again only where it splits), instead of once an entry.
  // Insert returns how many keys were new to the index; a unique index
  // refuses a key that is there already or twice in `entries` (nothing of
  // the change may be kept then: the caller abandons its scope).
  std::uint32_t InsertSorted(std::span<const IndexEntry> entries, bool unique = false);
  struct Removal {
    std::size_t missing = 0;     // entries not found; the tree is damaged
    std::uint32_t keysGone = 0;  // keys that no entry holds any more
  };
  // Stops at the first entry missing (the caller abandons its scope).
  Removal RemoveSorted(std::span<const IndexEntry> entries);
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
  // Whether the tree holds no entry: its root is an empty leaf.
  bool Empty();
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
  // Whether `entry` belongs to the leaf that `path` leads to.
  static bool InLeafOf(const std::vector<Step>& path, const IndexEntry& entry);
  // The keys next to a leaf in its neighbours, each read once when first
  // asked for (a neighbour does not change while its leaf is changed).
  struct EdgeKeys {
    std::optional<KeyBytes> before, after;  // none: no neighbour, or an empty one
    bool beforeRead = false, afterRead = false;
  };
  bool NeighbourHasKey(const IndexNode& leaf, std::size_t at, const KeyBytes& key, EdgeKeys& edges);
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

// Builds the tree of an empty index from its entries given in entry order,
// without descending: leaves are filled one after another and written when
// full, each level above gathering the last entry of every node below it, so
// that memory holds one node a level whatever the number of entries. The top
// node goes to the root page, which never moves. Nothing is in the tree
// until Finish(); meanwhile nothing may read or change it.
class IndexBulkLoader {
 public:
  // The index must be empty (IndexTree::Empty; std::logic_error otherwise).
  IndexBulkLoader(Pager& pager, UsageMaps maps, std::uint32_t root, std::uint32_t map,
                  std::uint32_t owner);
  IndexBulkLoader(IndexBulkLoader&&) noexcept;
  ~IndexBulkLoader();
  // Adds `entry` after those added so far. False, adding nothing, when it
  // does not sort after the last one: the caller finishes the loader and
  // inserts the rest into the tree as any change does. A key too long for an
  // index is refused as IndexTree::Insert refuses it.
  bool Append(const IndexEntry& entry);
  // Distinct keys appended.
  std::uint32_t Keys() const { return keys_; }
  // Writes the nodes still open; the loader takes nothing after it.
  void Finish();

 private:
  struct Level;
  void Add(std::size_t level, const IndexEntry& entry);
  std::uint32_t NewPage();

  Pager& pager_;
  UsageMaps maps_;
  std::uint32_t root_, map_, owner_;
  std::vector<Level> levels_;
  IndexEntry last_;
  std::uint32_t keys_ = 0;
  bool finished_ = false;
};

}  // namespace vorenta::jet
