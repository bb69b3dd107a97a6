// A tree ranked in depth-first pre-order, children in children() order, held as flat arrays
// that the layout's passes walk in rank order instead of walking the graph; and the rooted-tree
// test done in the same walk that ranks it.
#pragma once

#include "host/Element.h"

#include <cstddef>
#include <vector>

namespace kel {
class Graph;
class ThreadTeam;
} // namespace kel

namespace sunburst {

// The node at each rank, its number of children and the size of its subtree. A node's first
// child has the next rank and every further child the rank after its elder sibling's subtree.
struct RankedTree {
  std::vector<kel::node> order;
  std::vector<unsigned int> childCount;
  std::vector<unsigned int> subtreeSize;

  std::size_t size() const { return order.size(); }
  // Calls fn(child rank) for the children of rank k, in order.
  template <class F> void forEachChild(std::size_t k, F &&fn) const {
    std::size_t c = k + 1;
    for (unsigned int j = 0; j < childCount[k]; ++j, c += subtreeSize[c])
      fn(c);
  }
};

// The subtree of n ranked, without recursion. Precondition: the subtree of n is a tree.
RankedTree rankSubtree(const kel::Graph &graph, kel::node n);

// Whether graph is a rooted tree (not null, not empty, one node without a parent, every other
// node with exactly one, every node reached from that root); when it is, `tree` holds the whole
// graph ranked from its root, otherwise `tree` is left empty. The graph is read on the threads of
// `team` (ThreadTeam::forEachChunk) where that pays, when it is not null.
bool rankTree(const kel::Graph *graph, RankedTree &tree, kel::ThreadTeam *team = nullptr);

} // namespace sunburst
