// Line-per-leaf input, built for files of millions of lines. While parsing, every distinct name
// gets a number, nodes are kept in flat arrays (parent, name number, count), and each node that
// has children owns a small open-addressing table of them keyed by name number, in one shared
// pool: the nodes near the root, which every line passes through, keep their tables in cache,
// and finding a child compares integers only. The previous line's chain is tried
// first, since sorted profiles repeat their prefixes and then need no lookup at all. The
// Hierarchy is built once at the end, every child list allocated at its final size.
#include "read/FoldedReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages
// where it supports that on request. The node records and child tables of a large file are
// hundreds of megabytes read in no order, and with 4 KiB pages most of those reads also miss
// the address translation cache. Only advice: nothing changes where it is not followed.
void adviseHugePages(const void *data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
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
    if (p.capacity == 0 && p.used < kLocal) {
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
  static constexpr std::uint32_t kLocal = 2;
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
    Slot local[kLocal];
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

// Text quoted in a message, cut short so that one bad line of a binary file stays readable.
std::string excerpt(std::string_view text) {
  constexpr std::size_t kLimit = 80;
  if (text.size() <= kLimit)
    return std::string(text);
  std::size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut; // whole characters
  return std::string(text.substr(0, cut)) + "...";
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Parses a whole token as a count; false when it is not a finite number.
bool parseCount(std::string_view token, double &value) {
  const char *first = token.data();
  const char *last = first + token.size();
  if (first != last && *first == '+')
    ++first;
  std::uint64_t whole = 0;
  auto r = std::from_chars(first, last, whole);
  if (r.ec == std::errc() && r.ptr == last) {
    value = static_cast<double>(whole);
    return true;
  }
  r = std::from_chars(first, last, value);
  return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

// The Hierarchy of the parsed nodes: same indices, children in order of first appearance,
// then a kSelfNodeName child for every inner node with a count of its own.
void build(NodeTable &nodes, const std::string &rootName, Hierarchy &out) {
  const int count = nodes.size();
  int selfNodes = 0;
  for (int i = 0; i < count; ++i)
    if (nodes.childCount(i) > 0 && nodes.count(i) > 0)
      ++selfNodes;
  out.nodes.clear();
  out.nodes.resize(static_cast<std::size_t>(count + selfNodes));
  for (int i = 0; i < count; ++i) {
    HierarchyNode &n = out.nodes[i];
    n.parent = nodes.parent(i);
    n.name = i == 0 ? rootName : std::string(nodes.name(i));
    const int kids = nodes.childCount(i);
    if (kids > 0)
      n.children.reserve(static_cast<std::size_t>(kids) + (nodes.count(i) > 0 ? 1 : 0));
    else
      n.size = nodes.count(i);
  }
  // Children were created after their parents, so index order is the order of first appearance.
  for (int i = 1; i < count; ++i)
    out.nodes[nodes.parent(i)].children.push_back(i);
  int next = count;
  for (int i = 0; i < count; ++i) {
    if (nodes.childCount(i) == 0 || nodes.count(i) <= 0)
      continue;
    HierarchyNode &self = out.nodes[next];
    self.name = kSelfNodeName;
    self.parent = i;
    self.size = nodes.count(i);
    out.nodes[i].children.push_back(next++);
  }
}

} // namespace

bool readFolded(std::string_view content, LineSyntax syntax, const std::string &sourceName,
                const std::string &rootName, Hierarchy &out, std::string &error) {
  out.nodes.clear();
  const char separator = syntax == LineSyntax::Folded ? ';' : '/';
  // Every component of every line is at most one node: reserving that many records means they
  // are never moved while the tree grows.
  std::size_t components = 2;
  for (char c : content)
    components += (c == '\n') + (c == separator);
  NodeTable nodes(components);
  // The previous line's components and their nodes.
  std::vector<std::pair<std::string_view, int>> chain, nextChain;
  std::size_t lineNumber = 0;
  bool sawData = false;
  const auto fail = [&](const std::string &message) {
    error = sourceName + ":" + std::to_string(lineNumber) + ": " + message;
    return false;
  };

  std::size_t at = 0;
  if (content.substr(0, 3) == "\xEF\xBB\xBF")
    at = 3;
  while (at < content.size()) {
    ++lineNumber;
    const char *nl =
        static_cast<const char *>(std::memchr(content.data() + at, '\n', content.size() - at));
    const std::size_t end = nl ? static_cast<std::size_t>(nl - content.data()) : content.size();
    std::string_view line = content.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && isBlank(line.back()))
      line.remove_suffix(1);
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\r'))
      ++lead;
    line.remove_prefix(lead);
    if (line.empty())
      continue;

    // Split off the count.
    std::size_t cut;
    if (syntax == LineSyntax::Paths) {
      cut = line.rfind('\t');
      if (cut == std::string_view::npos)
        cut = line.rfind(' ');
    } else {
      cut = line.find_last_of(" \t");
    }
    if (cut == std::string_view::npos)
      return fail("'" + excerpt(line) + "' has no count (expected " +
                  (syntax == LineSyntax::Folded ? "'a;b;c 42')" : "'a/b/c<TAB>42')"));
    const std::string_view countText = line.substr(cut + 1);
    std::string_view path = line.substr(0, cut);
    while (!path.empty() && isBlank(path.back()))
      path.remove_suffix(1);
    double count = 0;
    if (!parseCount(countText, count))
      return fail("the count '" + excerpt(countText) + "' of '" + excerpt(path) +
                  "' is not a number");
    if (count < 0)
      return fail("the count " + excerpt(countText) + " of '" + excerpt(path) + "' is negative");

    // Walk the components, reusing the previous line's chain while it matches.
    nextChain.clear();
    int parent = 0;
    bool onChain = true;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t stop = path.find(separator, start);
      if (stop == std::string_view::npos)
        stop = path.size();
      const std::string_view name = path.substr(start, stop - start);
      start = stop + 1;
      if (name.empty())
        continue;
      const std::size_t depth = nextChain.size();
      int child;
      if (onChain && depth < chain.size() && chain[depth].first == name) {
        child = chain[depth].second;
      } else {
        onChain = false;
        child = nodes.child(parent, name);
      }
      nextChain.emplace_back(name, child);
      parent = child;
    }
    if (nextChain.empty())
      return fail("the count " + excerpt(countText) + " has no path before it");
    nodes.count(parent) += count;
    chain.swap(nextChain);
    sawData = true;
  }
  if (!sawData) {
    error = sourceName + ": the hierarchy has no nodes (no data lines)";
    return false;
  }
  build(nodes, rootName, out);
  return true;
}

} // namespace sunburst_cli
