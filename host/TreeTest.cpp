// The rooted-tree test. It reads the graph's arrays in position order and keeps its own state
// in two arrays of one word per node, so that it costs the same whatever order the node ids
// follow (a walk from the root would jump across the graph's storage at every node).
#include "TreeTest.h"

#include "Graph.h"

#include <numeric>
#include <vector>

namespace kel {

namespace {

// Groups of node positions joined by edges, regardless of their direction.
class Groups {
public:
  explicit Groups(unsigned int count) : leader_(count), size_(count, 1) {
    std::iota(leader_.begin(), leader_.end(), 0u);
  }
  // Joins the groups of a and b; false when they were one group already.
  bool join(unsigned int a, unsigned int b) {
    a = leaderOf(a);
    b = leaderOf(b);
    if (a == b)
      return false;
    if (size_[a] < size_[b])
      std::swap(a, b);
    leader_[b] = a;
    size_[a] += size_[b];
    return true;
  }

private:
  unsigned int leaderOf(unsigned int x) {
    while (leader_[x] != x) {
      leader_[x] = leader_[leader_[x]]; // halves the path on the way
      x = leader_[x];
    }
    return x;
  }

  std::vector<unsigned int> leader_;
  std::vector<unsigned int> size_;
};

} // namespace

bool TreeTest::isTree(const Graph *graph) {
  if (graph == nullptr || graph->nodeCount() == 0)
    return false;
  const node root = graph->sourceNode();
  if (!root.isValid())
    return false;
  for (node n : graph->nodeArray())
    if (graph->indeg(n) != (n == root ? 0u : 1u))
      return false;
  // With one parent for every other node there are nodeCount() - 1 edges; they make a tree
  // exactly when none of them closes a cycle, undirected: the edges then join every node into
  // one group, so every node is reached from the root.
  Groups groups(graph->nodeCount());
  for (edge e : graph->edgeArray())
    if (!groups.join(graph->nodePosition(graph->source(e)), graph->nodePosition(graph->target(e))))
      return false;
  return true;
}

} // namespace kel
