// Pre-order ranking of a tree, and the rooted-tree test folded into it: a subtree by an explicit
// stack over the graph, the whole graph from its level order over a flat child table.
#include "sunburst/RankedTree.h"

#include "host/ChildTable.h"
#include "host/Graph.h"
#include "host/ThreadTeam.h"

#include <algorithm>
#include <atomic>

namespace sunburst {

namespace {

// How many nodes of the level order ahead the walks fetch what they will read.
constexpr std::size_t FETCH_AHEAD = 16;
// Nodes a thread of a team counts the parents of at a time.
constexpr std::size_t PARENT_COUNT_CHUNK = 65536;

// Whether root has no parent and every other node of graph exactly one.
bool oneParentEach(const kel::Graph &graph, kel::node root, kel::ThreadTeam *team) {
  const std::vector<kel::node> &nodes = graph.nodeArray();
  std::atomic<bool> oneEach{true};
  const auto countRange = [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end && oneEach.load(std::memory_order_relaxed); ++p)
      if (graph.indeg(nodes[p]) != (nodes[p] == root ? 0u : 1u))
        oneEach.store(false, std::memory_order_relaxed);
  };
  kel::forEachChunkOn(team, nodes.size(), PARENT_COUNT_CHUNK, countRange);
  return oneEach.load();
}

// Ranks everything reached from n. Each node is reached once per edge that enters it, so on a
// graph whose nodes have at most one parent every node is ranked at most once.
void rankFrom(const kel::Graph &graph, kel::node n, std::size_t expected, RankedTree &t) {
  t.order.clear();
  t.childCount.clear();
  t.order.reserve(expected);
  t.childCount.reserve(expected);
  std::vector<kel::node> pending{n};
  while (!pending.empty()) {
    const kel::node v = pending.back();
    pending.pop_back();
    t.order.push_back(v);
    const std::size_t before = pending.size();
    graph.forEachChild(v, [&](kel::node c) { pending.push_back(c); });
    // The first child must come off the stack first.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
    t.childCount.push_back(static_cast<unsigned int>(pending.size() - before));
  }
  t.subtreeSize.assign(t.size(), 1);
  for (std::size_t k = t.size(); k-- > 0;)
    t.forEachChild(k, [&](std::size_t c) { t.subtreeSize[k] += t.subtreeSize[c]; });
}

// Ranks the tree under the node at position `root` of `children` from its level order
// (breadth first). In level order a node's children follow one another and come after every
// child of an earlier node, so with each node's parent as a level-order index, subtree sizes
// (last node to first) and pre-order ranks (first to last) are each one branch-free pass:
// a node's rank is its parent's plus one when it is the eldest child, else its elder sibling's
// (the node just before it) plus that sibling's subtree size. Only the walk and the placement
// by rank jump about, and none of those jumps waits on the one before, whatever order the
// positions follow. False, with `t` unspecified, when not every node is reached.
// Precondition: every node has at most one parent.
bool rankLevels(const kel::ChildTable &children, unsigned int root,
                const std::vector<kel::node> &nodes, RankedTree &t) {
  const std::size_t n = children.size();
  // level[i]: the position of the i-th node in level order; parent[i]: its parent's index
  // there (none for the root, so that its first child counts as the eldest); count[i]: its
  // number of children.
  std::vector<unsigned int> level(n), parent(n), count(n);
  level[0] = root;
  parent[0] = ~0u;
  std::size_t reached = 1;
  for (std::size_t i = 0; i < reached; ++i) {
    // Positions that do not follow the level order (creation-order ids, say) make each
    // node's bounds and children a miss: they are fetched ahead, bounds first.
    if (i + FETCH_AHEAD < reached)
      children.fetchBounds(level[i + FETCH_AHEAD]);
    if (i + FETCH_AHEAD / 2 < reached)
      children.fetchChildren(level[i + FETCH_AHEAD / 2]);
    const unsigned int *first = children.begin(level[i]);
    const unsigned int *last = children.end(level[i]);
    count[i] = static_cast<unsigned int>(last - first);
    // With one parent each, no node is reached twice, so the level order never overflows.
    for (const unsigned int *c = first; c != last; ++c, ++reached) {
      level[reached] = *c;
      parent[reached] = static_cast<unsigned int>(i);
    }
  }
  if (reached != n)
    return false;
  std::vector<unsigned int> size(n, 1);
  for (std::size_t i = n; i-- > 1;)
    size[parent[i]] += size[i];
  // Ranks go where the positions were: level[i] is read before it is overwritten, and every
  // rank read (the parent's, the elder sibling's) belongs to an earlier node.
  t.order.resize(n);
  t.childCount.resize(n);
  t.subtreeSize.resize(n);
  const auto place = [&](std::size_t i, unsigned int rank) {
    t.order[rank] = nodes[level[i]];
    t.childCount[rank] = count[i];
    t.subtreeSize[rank] = size[i];
    level[i] = rank;
  };
  place(0, 0);
  for (std::size_t i = 1; i < n; ++i) {
    if (i + FETCH_AHEAD < n)
      __builtin_prefetch(nodes.data() + level[i + FETCH_AHEAD]);
    const bool eldest = parent[i] != parent[i - 1];
    const unsigned int afterParent = level[parent[i]] + 1;
    const unsigned int afterSibling = level[i - 1] + size[i - 1];
    place(i, eldest ? afterParent : afterSibling);
  }
  return true;
}

} // namespace

RankedTree rankSubtree(const kel::Graph &graph, kel::node n) {
  RankedTree t;
  rankFrom(graph, n, 1, t);
  return t;
}

bool rankTree(const kel::Graph *graph, RankedTree &tree, kel::ThreadTeam *team) {
  tree = RankedTree();
  if (graph == nullptr || graph->nodeCount() == 0)
    return false;
  const kel::node root = graph->sourceNode();
  if (!root.isValid())
    return false;
  // With one parent for every other node, the walk from the root ranks no node twice, so
  // ranking every node leaves no room for a cycle, a second root or a separate part.
  if (!oneParentEach(*graph, root, team))
    return false;
  if (rankLevels(kel::ChildTable(*graph, team), graph->nodePosition(root), graph->nodeArray(),
                 tree))
    return true;
  tree = RankedTree();
  return false;
}

} // namespace sunburst
