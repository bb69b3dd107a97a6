// Tells whether a graph is a rooted tree.
#pragma once

namespace kel {

class Graph;

class TreeTest {
public:
  // True when the graph is a rooted tree: sourceNode() is the one node without a parent,
  // every other node has exactly one parent, every node is reached from the root through
  // children(), and there is no cycle. An empty graph, or a null one, is not a tree.
  static bool isTree(const Graph *graph);
};

} // namespace kel
