// The rooted-tree test, iterative so that a tree of any depth is checked in constant stack.
#include "TreeTest.h"

#include "Graph.h"
#include "StaticProperty.h"

#include <vector>

namespace kel {

bool TreeTest::isTree(const Graph *graph) {
  if (graph == nullptr || graph->nodeCount() == 0)
    return false;
  const node root = graph->sourceNode();
  if (!root.isValid())
    return false;
  // With one parent for every other node, reaching every node from the root leaves no room
  // for a cycle, a second root or a separate part.
  for (node n : graph->nodeArray())
    if (graph->indeg(n) != (n == root ? 0u : 1u))
      return false;
  NodeStaticProperty<char> reached(graph, 0);
  std::vector<node> pending{root};
  reached[root] = 1;
  unsigned int reachedCount = 1;
  bool twice = false;
  while (!pending.empty() && !twice) {
    const node n = pending.back();
    pending.pop_back();
    graph->forEachChild(n, [&](node child) {
      char &seen = reached[child];
      twice = twice || seen;
      seen = 1;
      ++reachedCount;
      pending.push_back(child);
    });
  }
  return !twice && reachedCount == graph->nodeCount();
}

} // namespace kel
