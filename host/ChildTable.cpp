// Reading a graph's child lists into flat arrays, in position order.
#include "ChildTable.h"

#include "Graph.h"

namespace kel {

ChildTable::ChildTable(const Graph &graph) : start_(std::size_t(graph.nodeCount()) + 1) {
  const std::vector<node> &nodes = graph.nodeArray();
  children_.reserve(graph.edgeCount());
  for (std::size_t p = 0; p < nodes.size(); ++p) {
    start_[p] = static_cast<unsigned int>(children_.size());
    graph.forEachChild(nodes[p], [&](node c) { children_.push_back(graph.nodePosition(c)); });
  }
  start_[nodes.size()] = static_cast<unsigned int>(children_.size());
}

} // namespace kel
