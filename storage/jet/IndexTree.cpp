#include "storage/jet/IndexTree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/jet/UsageMap.h"

namespace vorenta::jet {
namespace {

constexpr std::uint8_t kIntermediate = 0x03;
constexpr std::uint8_t kLeaf = 0x04;
constexpr std::size_t kPrevOffset = 12, kNextOffset = 16, kTailOffset = 20, kPrefixOffset = 24;
constexpr std::size_t kBitmapOffset = 27;
constexpr std::size_t kEntriesOffset = 0x1E0;
constexpr std::size_t kEntryRoom = kPageSize - kEntriesOffset;
// Bits 0 to kEntryRoom: an entry may end at the page's end.
constexpr std::size_t kEntryBitmapBytes = (kEntryRoom + 1 + 7) / 8;
// Entries written end before the page's last byte: whether a reader looks at
// the entry-end bit past it is not known (this one did not, and lost the entry).
constexpr std::size_t kWritableRoom = kEntryRoom - 1;
constexpr int kMaxDepth = 16;

[[noreturn]] void Bad(const Pager& pager, std::uint32_t page, const std::string& what) {
  ThrowCorrupt(pager.Path(), page, "index page " + what);
}

// Byte order of keys, written out: GCC's -O2 warns falsely on the vector <.
int CompareKeys(const KeyBytes& a, const KeyBytes& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Keys are held as chars; the coding helpers take bytes.
MutableByteSpan AsBytes(KeyBytes& k) {
  return {reinterpret_cast<std::uint8_t*>(k.data()), k.size()};
}

std::size_t PlainSize(const IndexEntry& e, bool leaf) { return e.key.size() + (leaf ? 4 : 8); }

// An entry as stored without a shared prefix, into `out` (whose storage is
// used again from entry to entry).
void EntryBytesInto(const IndexEntry& e, bool leaf, KeyBytes& out) {
  out.assign(e.key);
  out.resize(PlainSize(e, leaf));
  Put24BE(AsBytes(out), e.key.size(), e.page);
  out[e.key.size() + 3] = static_cast<char>(e.slot);
  if (!leaf) Put32BE(AsBytes(out), e.key.size() + 4, e.child);
}

// What a node's entries take of its page: their bytes less the prefix that
// every entry after the first shares with the first, each later entry keeping
// at least one byte of its own. Measured whole, or as entries are appended
// after the first (the shared prefix only ever shrinks then).
class NodeFill {
 public:
  explicit NodeFill(bool leaf) : leaf_(leaf) {}

  void Measure(const std::vector<IndexEntry>& entries) {
    Clear();
    for (const IndexEntry& e : entries) Add(e);
  }
  void Clear() { plain_ = prefix_ = count_ = 0; }
  void Add(const IndexEntry& e) {
    if (count_ == 0) {
      EntryBytesInto(e, leaf_, first_);
      prefix_ = first_.size();
    } else {
      prefix_ = SharedWithFirst(e);
    }
    plain_ += PlainSize(e, leaf_);
    ++count_;
  }
  // Whether the entries with `e` appended still fit one page.
  bool FitsWith(const IndexEntry& e) {
    if (count_ == 0) return true;
    return UsedBy(plain_ + PlainSize(e, leaf_), SharedWithFirst(e), count_ + 1) <= kWritableRoom;
  }
  bool Fits() const { return Used() <= kWritableRoom; }
  std::size_t Prefix() const { return count_ < 2 ? 0 : prefix_; }
  std::size_t Used() const { return UsedBy(plain_, prefix_, count_); }

 private:
  static std::size_t UsedBy(std::size_t plain, std::size_t prefix, std::size_t count) {
    return count < 2 ? plain : plain - prefix * (count - 1);
  }
  std::size_t SharedWithFirst(const IndexEntry& e) {
    EntryBytesInto(e, leaf_, scratch_);
    std::size_t k = 0;
    while (k < prefix_ && k + 1 < scratch_.size() && scratch_[k] == first_[k]) ++k;
    return k;
  }

  bool leaf_;
  KeyBytes first_, scratch_;
  std::size_t plain_ = 0, prefix_ = 0, count_ = 0;
};

// Half a page, as an entry of an intermediate page: every split then leaves
// two pages that fit.
void RequireStorableKey(const IndexEntry& entry) {
  if (PlainSize(entry, false) > kWritableRoom / 2)
    throw JetError(ErrorKind::Unsupported,
                   "An index key of " + std::to_string(entry.key.size()) +
                       " bytes is longer than this engine stores in an index (at most " +
                       std::to_string(kWritableRoom / 2 - 8) + ").");
}

// Entries of one key sit together in a leaf; compared by key alone.
bool KeyBelow(const IndexEntry& e, const KeyBytes& key) { return CompareKeys(e.key, key) < 0; }

}  // namespace

bool IndexEntry::operator<(const IndexEntry& o) const {
  if (const int c = CompareKeys(key, o.key); c != 0) return c < 0;
  if (page != o.page) return page < o.page;
  return slot < o.slot;
}

IndexNode ReadIndexNode(Pager& pager, std::uint32_t page) {
  const std::uint8_t* p = pager.Page(page);
  if ((p[0] != kLeaf && p[0] != kIntermediate) || p[1] != 0x01)
    Bad(pager, page, "is not an index page");
  IndexNode n;
  n.page = page;
  n.leaf = p[0] == kLeaf;
  n.owner = Get32(p, 4);
  n.prev = Get32(p, kPrevOffset);
  n.next = Get32(p, kNextOffset);
  n.tail = Get32(p, kTailOffset);
  const std::size_t prefix = Get16(p, kPrefixOffset);
  const std::size_t tailSize = n.leaf ? 4 : 8;
  // Every change reads the nodes of its path whole: the entries are counted
  // first, so that they are allocated once, and each is put together in one
  // buffer used again.
  std::size_t count = 0;
  for (std::size_t i = 0; i < kEntryBitmapBytes; ++i)
    count += static_cast<std::size_t>(std::popcount(p[kBitmapOffset + i]));
  n.entries.reserve(count);
  std::size_t start = 0;
  KeyBytes first;
  KeyBytes raw;
  for (std::size_t byte = 0; byte < kEntryBitmapBytes; ++byte) {
    for (unsigned bits = p[kBitmapOffset + byte]; bits != 0; bits &= bits - 1) {
      const std::size_t end = byte * 8 + static_cast<std::size_t>(std::countr_zero(bits));
      if (end > kEntryRoom) break;  // an entry may end at the page's end
      if (end <= start) Bad(pager, page, "has an empty entry");
      const char* stored = reinterpret_cast<const char*>(p) + kEntriesOffset + start;
      if (first.empty()) {
        first.assign(stored, end - start);
        raw = first;
      } else {
        if (prefix > first.size()) Bad(pager, page, "has a prefix longer than its first entry");
        raw.assign(first, 0, prefix);
        raw.append(stored, end - start);
      }
      if (raw.size() < tailSize) Bad(pager, page, "has an entry shorter than its pointer");
      IndexEntry e;
      const std::size_t keyEnd = raw.size() - tailSize;
      e.key.assign(raw, 0, keyEnd);
      e.page = Get24BE(AsBytes(raw), keyEnd);
      e.slot = static_cast<std::uint8_t>(raw[keyEnd + 3]);
      if (!n.leaf) e.child = Get32BE(AsBytes(raw), keyEnd + 4);
      n.entries.push_back(std::move(e));
      start = end;
    }
  }
  return n;
}

namespace {

// Where an overflowing node splits: the entries of the first half of its
// bytes stay, moved so that both pages fit (long text keys vary in size too
// much for the middle entry to do). Two pages always suffice: the node held a
// page's worth before its newest entry, which takes at most half a page.
std::size_t SplitPoint(const IndexNode& n) {
  std::vector<std::size_t> before(n.entries.size() + 1, 0);  // bytes of the first k entries
  for (std::size_t i = 0; i < n.entries.size(); ++i)
    before[i + 1] = before[i] + PlainSize(n.entries[i], n.leaf);
  const std::size_t total = before.back();
  std::size_t keep = 1;
  while (keep + 1 < n.entries.size() && before[keep] * 2 < total) ++keep;
  while (keep + 1 < n.entries.size() && total - before[keep] > kWritableRoom) ++keep;
  while (keep > 1 && before[keep] > kWritableRoom) --keep;
  return keep;
}

}  // namespace

bool FitsPage(const IndexNode& n) {
  NodeFill fill(n.leaf);
  fill.Measure(n.entries);
  return fill.Fits();
}

void WriteIndexNode(Pager& pager, const IndexNode& n) {
  NodeFill fill(n.leaf);
  fill.Measure(n.entries);
  const std::size_t prefix = fill.Prefix();
  std::uint8_t* p = pager.Write(n.page);
  std::memset(p, 0, kPageSize);
  p[0] = n.leaf ? kLeaf : kIntermediate;
  p[1] = 0x01;
  Put32(p, 4, n.owner);
  Put32(p, kPrevOffset, n.prev);
  Put32(p, kNextOffset, n.next);
  Put32(p, kTailOffset, 0);
  Put16(p, kPrefixOffset, static_cast<std::uint32_t>(prefix));
  KeyBytes bytes;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n.entries.size(); ++i) {
    EntryBytesInto(n.entries[i], n.leaf, bytes);
    const std::size_t skip = i == 0 ? 0 : prefix;
    const std::size_t size = bytes.size() - skip;
    if (at + size > kWritableRoom) Bad(pager, n.page, "would overflow (engine fault)");
    std::memcpy(p + kEntriesOffset + at, bytes.data() + skip, size);
    at += size;
    p[kBitmapOffset + at / 8] |= static_cast<std::uint8_t>(1u << (at % 8));
  }
  Put16(p, 2, static_cast<std::uint32_t>(kEntryRoom - at));
}

std::vector<std::uint8_t> EmptyLeafPage(std::uint32_t owner) {
  std::vector<std::uint8_t> p(kPageSize, 0);
  p[0] = kLeaf;
  p[1] = 0x01;
  Put16(p.data(), 2, static_cast<std::uint32_t>(kEntryRoom));
  Put32(p.data(), 4, owner);
  return p;
}

std::uint32_t IndexTree::NewPage() { return maps_.AllocateFor(map_); }

void IndexTree::FreePage(std::uint32_t page) {
  maps_.Set(map_, page, false);
  maps_.Free(page);
}

std::vector<IndexTree::Step> IndexTree::PathTo(const IndexEntry& entry, IndexNode& leaf) {
  std::vector<Step> path;
  IndexNode node = ReadIndexNode(pager_, root_);
  while (!node.leaf) {
    if (node.entries.empty()) Bad(pager_, node.page, "is an intermediate page without entries");
    if (node.tail != 0 && node.tail != node.entries.back().child)
      throw JetError(ErrorKind::Unsupported,
                     "The engine cannot change an index that uses Jet's tail pages (index page " +
                         std::to_string(node.page) + "); compact the database first.");
    if (path.size() >= kMaxDepth) Bad(pager_, root_, "heads a tree that is too deep");
    std::size_t i = 0;
    while (i + 1 < node.entries.size() && node.entries[i] < entry) ++i;
    const std::uint32_t child = node.entries[i].child;
    path.push_back({std::move(node), i});
    node = ReadIndexNode(pager_, child);
  }
  leaf = std::move(node);
  return path;
}

// Writes `node` (changed) and brings its parents in step: splits pages that
// overflow, updates the last-key entries, and drops empty pages.
void IndexTree::Fix(std::vector<Step>& path, IndexNode node) {
  while (true) {
    const bool isRoot = path.empty();
    if (node.entries.empty() && !isRoot) {
      // Unlink and free the page; remove it from its parent.
      if (node.prev) {
        IndexNode prev = ReadIndexNode(pager_, node.prev);
        prev.next = node.next;
        WriteIndexNode(pager_, prev);
      }
      if (node.next) {
        IndexNode next = ReadIndexNode(pager_, node.next);
        next.prev = node.prev;
        WriteIndexNode(pager_, next);
      }
      FreePage(node.page);
      Step step = std::move(path.back());
      path.pop_back();
      step.node.entries.erase(step.node.entries.begin() + static_cast<std::ptrdiff_t>(step.index));
      if (step.node.entries.empty() && path.empty())
        step.node.leaf = true;  // the whole tree is empty
      node = std::move(step.node);
      continue;
    }
    if (!FitsPage(node)) {
      // Appending at the end of the index keeps the left page full (keys
      // mostly grow); otherwise split at the middle of the bytes.
      std::size_t keep = SplitPoint(node);
      if (!isRoot && node.next == 0) {
        // The rightmost page: keys mostly arrive at the end, so keep this page full.
        IndexNode left = node;
        left.entries.pop_back();
        if (FitsPage(left)) keep = left.entries.size();
      }
      if (isRoot) {
        IndexNode left = node, right = node;
        left.page = NewPage();
        right.page = NewPage();
        left.entries.assign(node.entries.begin(),
                            node.entries.begin() + static_cast<std::ptrdiff_t>(keep));
        right.entries.assign(node.entries.begin() + static_cast<std::ptrdiff_t>(keep),
                             node.entries.end());
        left.prev = 0;
        left.next = right.page;
        right.prev = left.page;
        right.next = 0;
        if (!node.leaf) {
          // Children keep their sibling links; only leaves at the new level link here.
        }
        WriteIndexNode(pager_, left);
        WriteIndexNode(pager_, right);
        IndexNode root;
        root.page = root_;
        root.leaf = false;
        root.owner = owner_;
        IndexEntry l = left.entries.back(), r = right.entries.back();
        l.child = left.page;
        r.child = right.page;
        root.entries = {l, r};
        WriteIndexNode(pager_, root);
        return;
      }
      IndexNode right = node;
      right.page = NewPage();
      right.entries.assign(node.entries.begin() + static_cast<std::ptrdiff_t>(keep),
                           node.entries.end());
      node.entries.resize(keep);
      right.prev = node.page;
      right.next = node.next;
      if (node.next) {
        IndexNode next = ReadIndexNode(pager_, node.next);
        next.prev = right.page;
        WriteIndexNode(pager_, next);
      }
      node.next = right.page;
      WriteIndexNode(pager_, node);
      WriteIndexNode(pager_, right);
      Step step = std::move(path.back());
      path.pop_back();
      IndexEntry leftEntry = node.entries.back(), rightEntry = right.entries.back();
      leftEntry.child = node.page;
      rightEntry.child = right.page;
      step.node.entries[step.index] = leftEntry;
      step.node.entries.insert(
          step.node.entries.begin() + static_cast<std::ptrdiff_t>(step.index) + 1, rightEntry);
      node = std::move(step.node);
      continue;
    }
    WriteIndexNode(pager_, node);
    if (isRoot) return;
    Step& step = path.back();
    IndexEntry& parentEntry = step.node.entries[step.index];
    const IndexEntry& last = node.entries.back();
    if (parentEntry.key == last.key && parentEntry.page == last.page &&
        parentEntry.slot == last.slot)
      return;
    parentEntry.key = last.key;
    parentEntry.page = last.page;
    parentEntry.slot = last.slot;
    IndexNode parent = std::move(step.node);
    path.pop_back();
    node = std::move(parent);
  }
}

// The keys next to position `at` of `leaf`, looking into the neighbouring
// leaf when `at` is at an end. Equal keys sit next to each other.
bool IndexTree::NeighbourHasKey(const IndexNode& leaf, std::size_t at, const KeyBytes& key,
                                EdgeKeys& edges) {
  if (at > 0 && leaf.entries[at - 1].key == key) return true;
  if (at < leaf.entries.size() && leaf.entries[at].key == key) return true;
  if (at == 0 && leaf.prev) {
    if (!edges.beforeRead) {
      const IndexNode prev = ReadIndexNode(pager_, leaf.prev);
      if (!prev.entries.empty()) edges.before = prev.entries.back().key;
      edges.beforeRead = true;
    }
    if (edges.before == key) return true;
  }
  if (at == leaf.entries.size() && leaf.next) {
    if (!edges.afterRead) {
      const IndexNode next = ReadIndexNode(pager_, leaf.next);
      if (!next.entries.empty()) edges.after = next.entries.front().key;
      edges.afterRead = true;
    }
    if (edges.after == key) return true;
  }
  return false;
}

namespace {

// Batches must come in entry order: a leaf takes the entries that follow its
// first one only up to its bound, so one out of order would land in the
// wrong leaf.
void RequireSorted(std::span<const IndexEntry> entries) {
  if (!std::is_sorted(entries.begin(), entries.end()))
    throw std::logic_error("index entries given out of order");
}

[[noreturn]] void ThrowDuplicate() {
  throw JetError(
      ErrorKind::Constraint,
      "The changes you requested to the table were not successful because they would create "
      "duplicate values in the index, primary key, or relationship.");
}

}  // namespace

// The entry belongs to the leaf if, at every level, it would take the child
// that the path took; entries come in order, so only the upper bound of the
// child (its last entry, unless it is the node's last child) can fail.
bool IndexTree::InLeafOf(const std::vector<Step>& path, const IndexEntry& entry) {
  for (const Step& step : path)
    if (step.index + 1 < step.node.entries.size() && step.node.entries[step.index] < entry)
      return false;
  return true;
}

bool IndexTree::Insert(const IndexEntry& entry, bool unique) {
  return InsertSorted({&entry, 1}, unique) == 1;
}

IndexTree::Removed IndexTree::Remove(const IndexEntry& entry) {
  const Removal removal = RemoveSorted({&entry, 1});
  if (removal.missing) return Removed::kMissing;
  return removal.keysGone ? Removed::kKeyGone : Removed::kKeyRemains;
}

std::uint32_t IndexTree::InsertSorted(std::span<const IndexEntry> entries, bool unique) {
  RequireSorted(entries);
  for (const IndexEntry& e : entries) RequireStorableKey(e);
  std::uint32_t newKeys = 0;
  NodeFill fill(true);
  for (std::size_t i = 0; i < entries.size();) {
    IndexNode leaf;
    auto path = PathTo(entries[i], leaf);
    fill.Measure(leaf.entries);
    EdgeKeys edges;
    // The leaf takes its entries until it needs a second page; Fix splits
    // it then, and the next entry finds its leaf afresh.
    do {
      const IndexEntry& e = entries[i++];
      const auto at = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), e);
      const auto position = static_cast<std::size_t>(at - leaf.entries.begin());
      const bool seen = NeighbourHasKey(leaf, position, e.key, edges);
      if (unique && seen) ThrowDuplicate();
      leaf.entries.insert(at, e);
      if (position == 0)
        fill.Measure(leaf.entries);  // a new first entry: the prefix is another
      else
        fill.Add(e);
      newKeys += seen ? 0 : 1;
    } while (i < entries.size() && fill.Fits() && InLeafOf(path, entries[i]));
    Fix(path, std::move(leaf));
  }
  return newKeys;
}

IndexTree::Removal IndexTree::RemoveSorted(std::span<const IndexEntry> entries) {
  RequireSorted(entries);
  Removal removal;
  std::vector<bool> gone;
  for (std::size_t i = 0; i < entries.size();) {
    IndexNode leaf;
    auto path = PathTo(entries[i], leaf);
    auto& held = leaf.entries;
    // The leaf's entries that go are marked, then dropped in one pass: a
    // leaf emptied an entry at a time would move its entries each time.
    gone.assign(held.size(), false);
    const std::size_t first = i;
    do {
      const IndexEntry& e = entries[i++];
      const auto takes = [&](const IndexEntry& h) {
        return h.SameRow(e) && !gone[static_cast<std::size_t>(&h - held.data())];
      };
      const auto lo = std::lower_bound(held.begin(), held.end(), e.key, KeyBelow);
      auto at = std::find_if(lo, held.end(),
                             [&](const IndexEntry& h) { return h.key != e.key || takes(h); });
      // A leaf out of key order (damage) is searched whole, as it always was.
      if (at == held.end() || at->key != e.key) at = std::find_if(held.begin(), held.end(), takes);
      if (at == held.end()) {
        removal.missing = 1;
        return removal;
      }
      gone[static_cast<std::size_t>(at - held.begin())] = true;
    } while (i < entries.size() && InLeafOf(path, entries[i]));
    std::size_t kept = 0;
    for (std::size_t k = 0; k < held.size(); ++k)
      if (!gone[k]) {
        if (kept != k) held[kept] = std::move(held[k]);
        ++kept;
      }
    held.resize(kept);
    EdgeKeys edges;
    for (std::size_t k = first; k < i; ++k) {
      if (k > first && entries[k].key == entries[k - 1].key) continue;
      const auto at = std::lower_bound(held.begin(), held.end(), entries[k].key, KeyBelow);
      if (!NeighbourHasKey(leaf, static_cast<std::size_t>(at - held.begin()), entries[k].key,
                           edges))
        ++removal.keysGone;
    }
    Fix(path, std::move(leaf));
  }
  return removal;
}

void IndexTree::Collect(std::uint32_t page, int depth, std::unordered_set<std::uint32_t>& visited,
                        std::vector<std::uint32_t>& pages) {
  if (depth > kMaxDepth) Bad(pager_, root_, "heads a tree that is too deep");
  // Each page of a tree has one parent: one reached twice would be walked
  // again with all below it, a cost that grows with the depth's power.
  if (!visited.insert(page).second) Bad(pager_, page, "is reached twice in the tree of its index");
  // A walk of the whole tree holds decoded nodes, never a page: outside a
  // change the pages read so far may go, so that a large index is walked in
  // bounded memory.
  pager_.TrimCache();
  const IndexNode node = ReadIndexNode(pager_, page);
  pages.push_back(page);
  if (node.leaf) return;
  for (const auto& e : node.entries) Collect(e.child, depth + 1, visited, pages);
}

bool IndexTree::Empty() {
  const IndexNode root = ReadIndexNode(pager_, root_);
  return root.leaf && root.entries.empty();
}

// Leaves are walked along their next links from the leftmost one, so that
// leaves Jet appended through its tail shortcut are found too.
std::vector<IndexEntry> IndexTree::AllEntries() {
  std::vector<IndexEntry> entries;
  VisitEntries([&](const IndexEntry& e) { entries.push_back(e); });
  return entries;
}

void IndexTree::VisitEntries(const std::function<void(const IndexEntry&)>& visit) {
  IndexNode node = ReadIndexNode(pager_, root_);
  for (int depth = 0; !node.leaf; ++depth) {
    if (depth > kMaxDepth || node.entries.empty()) Bad(pager_, node.page, "heads a damaged tree");
    node = ReadIndexNode(pager_, node.entries.front().child);
  }
  std::unordered_set<std::uint32_t> seen;
  while (true) {
    seen.insert(node.page);
    for (const IndexEntry& e : node.entries) visit(e);
    if (node.next == 0) break;
    if (seen.contains(node.next)) Bad(pager_, node.page, "links its leaves in a loop");
    pager_.TrimCache();  // as in Collect
    node = ReadIndexNode(pager_, node.next);
  }
}

std::vector<IndexEntry> IndexTree::Range(const KeyBytes& from, const KeyBytes& to) {
  std::vector<IndexEntry> found;
  VisitRange(from, to, [&](const IndexEntry& e) { found.push_back(e); });
  return found;
}

void IndexTree::VisitRange(const KeyBytes& from, const KeyBytes& to,
                           const std::function<void(const IndexEntry&)>& visit) {
  IndexNode node = ReadIndexNode(pager_, root_);
  for (int depth = 0; !node.leaf; ++depth) {
    if (depth > kMaxDepth || node.entries.empty()) Bad(pager_, node.page, "heads a damaged tree");
    // The first child whose last key is not below `from`; past them all, the
    // last one, whose leaf links lead to any tail pages.
    std::size_t i = 0;
    while (i + 1 < node.entries.size() && node.entries[i].key < from) ++i;
    node = ReadIndexNode(pager_, node.entries[i].child);
  }
  for (std::size_t hops = 0;; ++hops) {
    for (const IndexEntry& e : node.entries) {
      if (e.key < from) continue;
      if (e.key > to) return;
      visit(e);
    }
    if (node.next == 0) return;
    if (hops >= pager_.PageCount()) Bad(pager_, node.page, "links its leaves in a loop");
    pager_.TrimCache();  // as in Collect
    node = ReadIndexNode(pager_, node.next);
  }
}

std::vector<std::uint32_t> IndexTree::AllPages() {
  std::vector<std::uint32_t> pages;
  std::unordered_set<std::uint32_t> inTree;
  Collect(root_, 0, inTree, pages);
  // Leaves reached only through the leaf chain (Jet's tail pages).
  IndexNode node = ReadIndexNode(pager_, root_);
  while (!node.leaf && !node.entries.empty())
    node = ReadIndexNode(pager_, node.entries.front().child);
  std::unordered_set<std::uint32_t> inChain{node.page};
  while (node.next != 0) {
    if (!inChain.insert(node.next).second) Bad(pager_, node.page, "links its leaves in a loop");
    if (!inTree.contains(node.next)) pages.push_back(node.next);
    node = ReadIndexNode(pager_, node.next);
  }
  return pages;
}

struct IndexBulkLoader::Level {
  explicit Level(bool leaf) : fill(leaf) { node.leaf = leaf; }
  IndexNode node;  // the node being filled; its page is 0 until it has one
  NodeFill fill;
  bool closedOne = false;  // a node of this level was written: it is not the top
};

IndexBulkLoader::IndexBulkLoader(Pager& pager, UsageMaps maps, std::uint32_t root,
                                 std::uint32_t map, std::uint32_t owner)
    : pager_(pager), maps_(maps), root_(root), map_(map), owner_(owner) {
  if (!IndexTree(pager_, maps_, root_, map_, owner_).Empty())
    throw std::logic_error("a bulk load of an index that is not empty");
}

IndexBulkLoader::IndexBulkLoader(IndexBulkLoader&&) noexcept = default;
IndexBulkLoader::~IndexBulkLoader() = default;

std::uint32_t IndexBulkLoader::NewPage() { return maps_.AllocateFor(map_); }

bool IndexBulkLoader::Append(const IndexEntry& entry) {
  if (finished_) throw std::logic_error("an index entry appended after the loader finished");
  const bool first = levels_.empty();
  if (!first && !(last_ < entry)) return false;
  RequireStorableKey(entry);
  if (first || entry.key != last_.key) ++keys_;
  Add(0, entry);
  last_ = entry;
  last_.child = 0;
  return true;
}

// A full node is written with a link to the next one at its level, which
// takes its place, and its last entry goes up a level.
void IndexBulkLoader::Add(std::size_t level, const IndexEntry& entry) {
  if (level == levels_.size()) levels_.emplace_back(level == 0);
  Level* at = &levels_[level];
  if (!at->node.entries.empty() && !at->fill.FitsWith(entry)) {
    IndexNode& full = at->node;
    if (full.page == 0) full.page = NewPage();
    full.owner = owner_;
    full.next = NewPage();
    WriteIndexNode(pager_, full);
    IndexEntry up = full.entries.back();
    up.child = full.page;
    full.prev = full.page;
    full.page = full.next;
    full.next = 0;
    full.entries.clear();
    at->fill.Clear();
    at->closedOne = true;
    Add(level + 1, up);
    at = &levels_[level];  // the levels may have moved
  }
  at->node.entries.push_back(entry);
  at->fill.Add(entry);
}

// From the leaves up: a level that never closed a node holds the top one,
// which the root page takes; every other level's last node goes up as the
// entry of its parent.
void IndexBulkLoader::Finish() {
  if (finished_) return;
  finished_ = true;
  for (std::size_t level = 0; level < levels_.size(); ++level) {
    IndexNode& last = levels_[level].node;
    last.owner = owner_;
    if (!levels_[level].closedOne) {
      last.page = root_;
      WriteIndexNode(pager_, last);
      return;
    }
    WriteIndexNode(pager_, last);
    IndexEntry up = last.entries.back();
    up.child = last.page;
    Add(level + 1, up);
  }
}

}  // namespace vorenta::jet
