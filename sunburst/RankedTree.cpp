// Pre-order ranking of a tree by an explicit stack, and the rooted-tree test folded into it.
#include "sunburst/RankedTree.h"

#include "host/Graph.h"

#include <algorithm>

namespace sunburst {

namespace {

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

} // namespace

RankedTree rankSubtree(const kel::Graph &graph, kel::node n) {
  RankedTree t;
  rankFrom(graph, n, 1, t);
  return t;
}

bool rankTree(const kel::Graph *graph, RankedTree &tree) {
  tree = RankedTree();
  if (graph == nullptr || graph->nodeCount() == 0)
    return false;
  const kel::node root = graph->sourceNode();
  if (!root.isValid())
    return false;
  // With one parent for every other node, the walk from the root ranks no node twice, so
  // ranking every node leaves no room for a cycle, a second root or a separate part.
  for (kel::node n : graph->nodeArray())
    if (graph->indeg(n) != (n == root ? 0u : 1u))
      return false;
  rankFrom(*graph, root, graph->nodeCount(), tree);
  if (tree.size() == graph->nodeCount())
    return true;
  tree = RankedTree();
  return false;
}

} // namespace sunburst
