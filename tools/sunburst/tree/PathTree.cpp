// Paths with counts into a Hierarchy. While adding, every node is kept in one flat array of
// records (parent, a view of its name, count), and each node that has children owns a small
// open-addressing table of them in one shared pool: the nodes near the root, which every path
// passes through, keep their tables in cache. The previous path's chain is tried first, since
// sorted input repeats its prefixes and then needs no lookup at all. The Hierarchy is built once
// at the end, every child list allocated at its final size.
#include "tree/PathTree.h"

#include "tree/InnerValues.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sunburst_cli {

namespace {

std::uint64_t hashName(std::string_view name) {
  // FNV-1a, then a final mix so that the low bits (the table index) depend on every byte.
  std::uint64_t h = 1469598103934665603ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

// Tables from this size on are backed by huge pages where the system grants them on request.
// A smaller one stays within reach of the address translation cache, and the first touch of a
// huge page may wait while the system compacts memory to find one: 8-10 ms in one run of six on
// a 10^4-line profile, whose whole reading otherwise takes 3 ms.
constexpr std::size_t HUGE_PAGES_FROM = std::size_t(16) << 20;

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages
// where it supports that on request, when bytes is HUGE_PAGES_FROM or more. The node records
// and child tables of a large file are hundreds of megabytes read in no order, and with 4 KiB
// pages most of those reads also miss the address translation cache. Only advice: nothing
// changes where it is not followed.
void adviseHugePages(const void *data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < HUGE_PAGES_FROM)
    return;
  constexpr std::uintptr_t HUGE_PAGE_BYTES = std::uintptr_t(2) << 20;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  const std::uintptr_t last = (begin + bytes) & ~(HUGE_PAGE_BYTES - 1);
  if (last > first)
    ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// The nodes met so far in one array of records, each with a view of its name in the text. A
// node's first two children sit in its own record, so the many nodes with one or two children
// are searched without leaving it; from the third child on they move to an open-addressing table
// in a shared pool. Slots hold 32 bits of the name's hash: a name is compared only when they
// match, so adding a new child never reads another node's name.
class NodeTable {
public:
  explicit NodeTable(std::size_t expectedNodes) {
    nodes_.reserve(expectedNodes);
    adviseHugePages(nodes_.data(), nodes_.capacity() * sizeof(Node));
    addNode(-1, std::string_view(), 0);
  }

  int size() const { return static_cast<int>(nodes_.size()); }
  int parent(int i) const { return nodes_[i].parent; }
  std::string_view name(int i) const { return nodes_[i].name; }
  double &count(int i) { return nodes_[i].count; }
  int childCount(int i) const { return static_cast<int>(nodes_[i].used); }
  bool listed(int i) const { return nodes_[i].listed != 0; }
  void markListed(int i) { nodes_[i].listed = 1; }

  // The child of `parent` named `name`, added when missing.
  int child(int parent, std::string_view name) {
    const std::uint64_t h = hashName(name);
    const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32) | 1u; // 0 marks a free slot
    {
      const Node &p = nodes_[parent];
      if (p.capacity == 0) {
        for (std::uint32_t i = 0; i < p.used; ++i)
          if (p.local[i].tag == tag && nodes_[p.local[i].child].name == name)
            return p.local[i].child;
      } else {
        const std::uint32_t mask = p.capacity - 1;
        for (std::uint32_t i = static_cast<std::uint32_t>(h) & mask;; i = (i + 1) & mask) {
          const Slot &s = pool_[p.offset + i];
          if (s.tag == 0)
            break;
          if (s.tag == tag && nodes_[s.child].name == name)
            return s.child;
        }
      }
    }
    const int index = addNode(parent, name, static_cast<std::uint32_t>(h));
    Node &p = nodes_[parent]; // after addNode, which may move the records
    if (p.capacity == 0 && p.used < LOCAL) {
      p.local[p.used] = Slot{tag, index};
    } else {
      if (2 * (p.used + 1) > p.capacity)
        grow(p);
      place(p, Slot{tag, index});
    }
    ++p.used;
    return index;
  }

private:
  static constexpr std::uint32_t LOCAL = 2;
  struct Slot {
    std::uint32_t tag = 0;
    int child = 0;
  };
  struct Node {
    std::string_view name;
    double count = 0;
    int parent = -1;
    std::uint32_t low = 0;      // low half of the name's hash: the slot a table starts from
    std::uint32_t used = 0;     // children
    std::uint32_t capacity = 0; // slots of the pool table (a power of two); 0: children in local
    std::uint32_t offset = 0;   // first slot in pool_
    std::uint8_t listed = 0;    // a path ended here (fits the record's padding)
    Slot local[LOCAL];
  };

  int addNode(int parent, std::string_view name, std::uint32_t low) {
    Node n;
    n.parent = parent;
    n.name = name;
    n.low = low;
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
  }

  void place(const Node &p, Slot s) {
    const std::uint32_t mask = p.capacity - 1;
    std::uint32_t i = nodes_[s.child].low & mask;
    while (pool_[p.offset + i].tag != 0)
      i = (i + 1) & mask;
    pool_[p.offset + i] = s;
  }

  // Moves the children to a fresh stretch of the pool twice as large (8 slots the first time);
  // the old stretch stays unused, which costs at most as much again as the live tables.
  void grow(Node &p) {
    const Node old = p;
    p.capacity = old.capacity == 0 ? 8 : old.capacity * 2;
    p.offset = static_cast<std::uint32_t>(pool_.size());
    if (pool_.size() + p.capacity > pool_.capacity()) {
      // Grown here rather than by resize, so that the new block is advised before it is used.
      pool_.reserve(std::max(2 * pool_.capacity(), pool_.size() + p.capacity));
      adviseHugePages(pool_.data(), pool_.capacity() * sizeof(Slot));
    }
    pool_.resize(pool_.size() + p.capacity);
    if (old.capacity == 0) {
      for (std::uint32_t i = 0; i < old.used; ++i)
        place(p, old.local[i]);
    } else {
      for (std::uint32_t i = 0; i < old.capacity; ++i)
        if (pool_[old.offset + i].tag != 0)
          place(p, pool_[old.offset + i]);
    }
  }

  std::vector<Node> nodes_;
  std::vector<Slot> pool_;
};

// A component of the path added last: its name, its node, and where it ends in that path.
struct ChainLink {
  std::string_view name;
  int node;
  std::size_t stop;
};

// How many leading bytes a and b share, compared a block at a time.
std::size_t sharedPrefix(std::string_view a, std::string_view b) {
  constexpr std::size_t BLOCK = 16;
  const std::size_t length = std::min(a.size(), b.size());
  std::size_t k = 0;
  while (k + BLOCK <= length && std::memcmp(a.data() + k, b.data() + k, BLOCK) == 0)
    k += BLOCK;
  while (k < length && a[k] == b[k])
    ++k;
  return k;
}

} // namespace

class PathTree::Table {
public:
  explicit Table(std::size_t expectedNodes) : nodes(expectedNodes) {}
  NodeTable nodes;
  // The path added last and its components.
  std::string_view previous;
  std::vector<ChainLink> chain;
};

PathTree::PathTree(std::size_t expectedNodes)
    : table_(std::make_unique<Table>(std::max<std::size_t>(expectedNodes, 1))) {}

PathTree::~PathTree() = default;

int PathTree::add(std::string_view path, char separator, double count, bool skipDot) {
  Table &t = *table_;
  // The components that lie within the bytes this path shares with the last one, each ending
  // where the path does or at a separator, are the last one's: the same bytes cut the same
  // way. Only the rest is cut and looked up.
  const std::size_t shared = sharedPrefix(path, t.previous);
  std::size_t depth = 0;
  while (depth < t.chain.size() && t.chain[depth].stop <= shared &&
         (t.chain[depth].stop == path.size() || path[t.chain[depth].stop] == separator))
    ++depth;
  int parent = depth == 0 ? 0 : t.chain[depth - 1].node;
  std::size_t start = depth == 0 ? 0 : t.chain[depth - 1].stop + 1;
  // Past them a component may still be the last path's at its depth (skipped empty
  // components shift the bytes): it is compared by name until one differs.
  bool onChain = true;
  while (start <= path.size()) {
    std::size_t stop = path.find(separator, start);
    if (stop == std::string_view::npos)
      stop = path.size();
    const std::string_view name = path.substr(start, stop - start);
    start = stop + 1;
    if (name.empty() || (skipDot && name == "."))
      continue;
    int child;
    if (onChain && depth < t.chain.size() && t.chain[depth].name == name) {
      child = t.chain[depth].node;
      t.chain[depth] = ChainLink{name, child, stop};
    } else {
      onChain = false;
      child = t.nodes.child(parent, name);
      t.chain.resize(depth);
      t.chain.push_back(ChainLink{name, child, stop});
    }
    ++depth;
    parent = child;
  }
  t.chain.resize(depth);
  t.previous = path;
  t.nodes.count(parent) += count;
  t.nodes.markListed(parent);
  return parent;
}

namespace {

// Children were created after their parents, so walking the indices downwards visits every
// child before its parent. sums[i] is the sum of the children's subtree totals of node i.
std::vector<double> childTotals(NodeTable &nodes) {
  const int count = nodes.size();
  std::vector<double> sums(static_cast<std::size_t>(count), 0.0);
  for (int i = count - 1; i > 0; --i) {
    // A subtree's total is what its node lists, but never less than its children's.
    const double total = std::max(nodes.count(i), sums[i]);
    sums[nodes.parent(i)] += total;
  }
  return sums;
}

} // namespace

bool PathTree::countsFitTotals(double slackPerChild) const {
  NodeTable &nodes = table_->nodes;
  const std::vector<double> sums = childTotals(nodes);
  for (int i = 0; i < nodes.size(); ++i)
    if (nodes.childCount(i) > 0 && nodes.listed(i) &&
        nodes.count(i) + slackPerChild * nodes.childCount(i) < sums[i])
      return false;
  return true;
}

bool PathTree::build(const std::string &rootName, InnerCounts inner, bool collapseTop,
                     const std::string &rootPrefix, char separator, Hierarchy &out) {
  NodeTable &nodes = table_->nodes;
  const int count = nodes.size();
  // Node i's own value: its count, less its children's totals when counts are totals.
  std::vector<double> own(static_cast<std::size_t>(count));
  {
    std::vector<double> sums;
    if (inner == InnerCounts::Totals)
      sums = childTotals(nodes);
    for (int i = 0; i < count; ++i)
      own[i] = sums.empty() ? nodes.count(i) : std::max(0.0, nodes.count(i) - sums[i]);
  }
  // The first node kept: the chain 0, 1, ..., top - 1 of single children is dropped. Node k's
  // only child is node k + 1, since the first path created the chain's nodes one after another.
  // The walk stops at a listed node (the list's own top folder) or one with several children;
  // a lone path keeps its last component as the root's child.
  int top = 0;
  if (collapseTop) {
    int at = 0;
    while (at + 1 < count && nodes.childCount(at) == 1 && !nodes.listed(at))
      ++at;
    if (nodes.childCount(at) == 0)
      --at;
    top = std::max(at, 0);
  }
  std::string topName = rootName;
  if (top > 0) {
    topName = rootPrefix;
    for (int i = 1; i <= top; ++i) {
      if (i > 1)
        topName += separator;
      topName += nodes.name(i);
    }
  }

  const bool selfChildren = inner == InnerCounts::SelfChild;
  int selfNodes = 0;
  if (selfChildren)
    for (int i = top; i < count; ++i)
      if (nodes.childCount(i) > 0 && own[i] > 0)
        ++selfNodes;
  out.nodes.clear();
  out.nodes.resize(static_cast<std::size_t>(count - top + selfNodes));
  for (int i = top; i < count; ++i) {
    HierarchyNode &n = out.nodes[i - top];
    n.parent = i == top ? -1 : nodes.parent(i) - top;
    n.name = i == top ? topName : std::string(nodes.name(i));
    const int kids = nodes.childCount(i);
    if (kids > 0) {
      n.children.reserve(static_cast<std::size_t>(kids) + (selfChildren && own[i] > 0 ? 1 : 0));
      n.size = selfChildren ? 0 : own[i];
    } else {
      n.size = own[i];
    }
  }
  // Index order is the order of first appearance.
  for (int i = top + 1; i < count; ++i)
    out.nodes[nodes.parent(i) - top].children.push_back(i - top);
  if (!selfChildren)
    return top > 0;
  int next = count - top;
  for (int i = top; i < count; ++i) {
    if (nodes.childCount(i) == 0 || own[i] <= 0)
      continue;
    HierarchyNode &self = out.nodes[next];
    self.name = SELF_NODE_NAME;
    self.parent = i - top;
    self.size = own[i];
    out.nodes[i - top].children.push_back(next++);
  }
  return top > 0;
}

} // namespace sunburst_cli
