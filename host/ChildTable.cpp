// Reading a graph's child lists into flat arrays, in position order, on one thread or a team.
#include "ChildTable.h"

#include "Graph.h"
#include "ThreadTeam.h"

#include <algorithm>
#include <utility>

namespace kel {

namespace {

// How many nodes ahead the walk by position asks for its children's positions.
constexpr std::size_t FETCH_AHEAD = 16;
// Nodes or edges a thread of the team takes at a time.
constexpr std::size_t CHUNK = 16384;

} // namespace

ChildTable::ChildTable(const Graph &graph, ThreadTeam *team)
    : size_(graph.nodeCount()), start_(new unsigned int[size_ + 1]) {
  // The target position of every edge, by edge id, read in edge position order, which mostly
  // follows both the ids and the targets' positions. The walk by node position below then
  // makes one jump per edge, into this array, where reading the target and its position there
  // made two, into arrays two and three times its size, wherever the ids of a node's
  // out-edges do not follow one another. Ids no edge of the graph has are never read.
  const std::vector<edge> &edges = graph.edgeArray();
  unsigned int idCover = 0;
  for (edge e : edges)
    idCover = std::max(idCover, e.id + 1);
  const std::unique_ptr<unsigned int[]> targetPosition(new unsigned int[idCover]);
  forEachChunkOn(team, edges.size(), CHUNK, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      targetPosition[edges[k].id] = graph.nodePosition(graph.target(edges[k]));
  });
  const std::vector<node> &nodes = graph.nodeArray();
  // Each node's first child goes where the children of the nodes before it end.
  forEachChunkOn(team, size_, CHUNK, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p)
      start_[p] = graph.outdeg(nodes[p]);
  });
  unsigned int before = 0;
  for (std::size_t p = 0; p < size_; ++p)
    before += std::exchange(start_[p], before);
  start_[size_] = before;
  children_.reset(new unsigned int[before]);
  forEachChunkOn(team, size_, CHUNK, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      // Out-edge ids that do not follow the positions (creation-order ids in a tree whose
      // parents were picked at random, say) make each of these reads a miss: they are fetched
      // some nodes ahead, and the out-lists held on the heap, whose blocks then lie all over
      // it, twice as far ahead, so that reading the ids to fetch does not wait for them.
      if (p + 2 * FETCH_AHEAD < end)
        graph.fetchOutEdges(nodes[p + 2 * FETCH_AHEAD]);
      if (p + FETCH_AHEAD < end)
        graph.forEachOutEdge(nodes[p + FETCH_AHEAD],
                             [&](edge e) { __builtin_prefetch(targetPosition.get() + e.id); });
      unsigned int *child = children_.get() + start_[p];
      graph.forEachOutEdge(nodes[p], [&](edge e) { *child++ = targetPosition[e.id]; });
    }
  });
}

} // namespace kel
