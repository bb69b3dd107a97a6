// The rooted-tree test, iterative so that a tree of any depth is checked in constant stack.
#include "TreeTest.h"

#include "Graph.h"
#include "StaticProperty.h"

#include <memory>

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
  NodeStaticProperty<bool> reached(graph, false);
  std::vector<node> pending{root};
  reached[root] = true;
  unsigned int reachedCount = 1;
  while (!pending.empty()) {
    const node n = pending.back();
    pending.pop_back();
    std::unique_ptr<Iterator<node>> children(graph->children(n));
    while (children->hasNext()) {
      const node child = children->next();
      if (reached[child])
        return false;
      reached[child] = true;
      ++reachedCount;
      pending.push_back(child);
    }
  }
  return reachedCount == graph->nodeCount();
}

} // namespace kel
