#include "storage/jet/IndexTree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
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

KeyBytes EntryBytes(const IndexEntry& e, bool leaf) {
  KeyBytes b = e.key;
  b.resize(e.key.size() + 4);
  Put24BE(AsBytes(b), e.key.size(), e.page);
  b[e.key.size() + 3] = static_cast<char>(e.slot);
  if (!leaf) {
    b.resize(b.size() + 4);
    Put32BE(AsBytes(b), b.size() - 4, e.child);
  }
  return b;
}

// The shared prefix: what every entry has in common with the first, leaving
// each later entry at least one byte of its own.
std::size_t SharedPrefix(const std::vector<KeyBytes>& entries) {
  if (entries.size() < 2) return 0;
  std::size_t prefix = entries[0].size();
  for (std::size_t i = 1; i < entries.size(); ++i) {
    std::size_t k = 0;
    while (k < prefix && k + 1 < entries[i].size() && entries[i][k] == entries[0][k]) ++k;
    prefix = k;
  }
  return prefix;
}

std::size_t Used(const IndexNode& n) {
  std::vector<KeyBytes> entries;
  std::size_t used = 0;
  for (const auto& e : n.entries) {
    entries.push_back(EntryBytes(e, n.leaf));
    used += entries.back().size();
  }
  const std::size_t prefix = SharedPrefix(entries);
  return used - prefix * (entries.empty() ? 0 : entries.size() - 1);
}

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

std::size_t PlainSize(const IndexEntry& e, bool leaf) { return e.key.size() + (leaf ? 4 : 8); }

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
  std::size_t plain = 0;
  for (const auto& e : n.entries) plain += PlainSize(e, n.leaf);
  return plain <= kWritableRoom || Used(n) <= kWritableRoom;  // the prefix only saves bytes
}

void WriteIndexNode(Pager& pager, const IndexNode& n) {
  std::uint8_t* p = pager.Write(n.page);
  std::memset(p, 0, kPageSize);
  p[0] = n.leaf ? kLeaf : kIntermediate;
  p[1] = 0x01;
  Put32(p, 4, n.owner);
  Put32(p, kPrevOffset, n.prev);
  Put32(p, kNextOffset, n.next);
  Put32(p, kTailOffset, 0);
  std::vector<KeyBytes> entries;
  for (const auto& e : n.entries) entries.push_back(EntryBytes(e, n.leaf));
  const std::size_t prefix = SharedPrefix(entries);
  Put16(p, kPrefixOffset, static_cast<std::uint32_t>(prefix));
  std::size_t at = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t skip = i == 0 ? 0 : prefix;
    const std::size_t size = entries[i].size() - skip;
    if (at + size > kWritableRoom) Bad(pager, n.page, "would overflow (engine fault)");
    std::memcpy(p + kEntriesOffset + at, entries[i].data() + skip, size);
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
bool IndexTree::NeighbourHasKey(const IndexNode& leaf, std::size_t at, const KeyBytes& key) {
  if (at > 0 && leaf.entries[at - 1].key == key) return true;
  if (at < leaf.entries.size() && leaf.entries[at].key == key) return true;
  if (at == 0 && leaf.prev) {
    const IndexNode prev = ReadIndexNode(pager_, leaf.prev);
    if (!prev.entries.empty() && prev.entries.back().key == key) return true;
  }
  if (at == leaf.entries.size() && leaf.next) {
    const IndexNode next = ReadIndexNode(pager_, leaf.next);
    if (!next.entries.empty() && next.entries.front().key == key) return true;
  }
  return false;
}

bool IndexTree::Insert(const IndexEntry& entry, bool unique) {
  // Half a page, as an entry of an intermediate page: every split then
  // leaves two pages that fit.
  if (PlainSize(entry, false) > kWritableRoom / 2)
    throw JetError(ErrorKind::Unsupported,
                   "An index key of " + std::to_string(entry.key.size()) +
                       " bytes is longer than this engine stores in an index (at most " +
                       std::to_string(kWritableRoom / 2 - 8) + ").");
  IndexNode leaf;
  auto path = PathTo(entry, leaf);
  auto at = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), entry);
  const bool seen =
      NeighbourHasKey(leaf, static_cast<std::size_t>(at - leaf.entries.begin()), entry.key);
  if (unique && seen)
    throw JetError(
        ErrorKind::Constraint,
        "The changes you requested to the table were not successful because they would create "
        "duplicate values in the index, primary key, or relationship.");
  leaf.entries.insert(at, entry);
  Fix(path, std::move(leaf));
  return !seen;
}

IndexTree::Removed IndexTree::Remove(const IndexEntry& entry) {
  IndexNode leaf;
  auto path = PathTo(entry, leaf);
  auto at = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                         [&](const IndexEntry& e) { return e.SameRow(entry); });
  if (at == leaf.entries.end()) return Removed::kMissing;
  const auto position = static_cast<std::size_t>(at - leaf.entries.begin());
  leaf.entries.erase(at);
  const bool remains = NeighbourHasKey(leaf, position, entry.key);
  Fix(path, std::move(leaf));
  return remains ? Removed::kKeyRemains : Removed::kKeyGone;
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

}  // namespace vorenta::jet
