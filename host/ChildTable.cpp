// Reading a graph's child lists into flat arrays, in position order.
#include "ChildTable.h"

#include "Graph.h"

#include <algorithm>

namespace kel {

namespace {

// How many nodes ahead the walk by position asks for its children's positions.
constexpr std::size_t FETCH_AHEAD = 16;

} // namespace

ChildTable::ChildTable(const Graph &graph) : start_(std::size_t(graph.nodeCount()) + 1) {
  // The target position of every edge, by edge id, read in edge position order, which mostly
  // follows both the ids and the targets' positions. The walk by node position below then
  // makes one jump per edge, into this array, where reading the target and its position there
  // made two, into arrays two and three times its size, wherever the ids of a node's
  // out-edges do not follow one another.
  const std::vector<edge> &edges = graph.edgeArray();
  unsigned int idCover = 0;
  for (edge e : edges)
    idCover = std::max(idCover, e.id + 1);
  std::vector<unsigned int> targetPosition(idCover);
  for (edge e : edges)
    targetPosition[e.id] = graph.nodePosition(graph.target(e));
  const std::vector<node> &nodes = graph.nodeArray();
  children_.reserve(edges.size());
  for (std::size_t p = 0; p < nodes.size(); ++p) {
    // Out-edge ids that do not follow the positions (creation-order ids in a tree whose
    // parents were picked at random, say) make each of these reads a miss: they are fetched
    // some nodes ahead, and the out-lists held on the heap, whose blocks then lie all over it,
    // twice as far ahead, so that reading the ids to fetch does not wait for them.
    if (p + 2 * FETCH_AHEAD < nodes.size())
      graph.fetchOutEdges(nodes[p + 2 * FETCH_AHEAD]);
    if (p + FETCH_AHEAD < nodes.size())
      graph.forEachOutEdge(nodes[p + FETCH_AHEAD],
                           [&](edge e) { __builtin_prefetch(targetPosition.data() + e.id); });
    start_[p] = static_cast<unsigned int>(children_.size());
    graph.forEachOutEdge(nodes[p], [&](edge e) { children_.push_back(targetPosition[e.id]); });
  }
  start_[nodes.size()] = static_cast<unsigned int>(children_.size());
}

} // namespace kel
