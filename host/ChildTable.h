// The children of every node of a graph as node positions, read from the graph once in position
// order into two flat arrays. A walk of a tree in any other order (pre-order, say) then jumps
// inside those arrays, one word per node and per edge, rather than across the graph's own
// storage, so it costs about the same whatever order the node ids follow. With a thread team, the
// graph is read on all of its threads.
#pragma once

#include <cstddef>
#include <memory>

namespace kel {

class Graph;
class ThreadTeam;

// A snapshot of the child lists of a graph; it does not follow later changes of the graph.
class ChildTable {
public:
  // The children of every node of graph, in out-edge order, by node position; read on the
  // threads of `team` (ThreadTeam::forEachChunk) when it is not null. The graph must not change
  // meanwhile.
  explicit ChildTable(const Graph &graph, ThreadTeam *team = nullptr);

  // The number of nodes.
  std::size_t size() const { return size_; }
  // The number of children of the node at position p.
  unsigned int childCount(unsigned int p) const { return start_[p + 1] - start_[p]; }
  // The positions of the children of the node at position p, first child first.
  const unsigned int *begin(unsigned int p) const { return children_.get() + start_[p]; }
  const unsigned int *end(unsigned int p) const { return children_.get() + start_[p + 1]; }
  // Asks for the memory that begin(p) and end(p) read to be brought into the cache, for a walk
  // that knows the positions it will visit some steps ahead.
  void fetchBounds(unsigned int p) const { __builtin_prefetch(start_.get() + p); }
  // Asks for the first child positions of p, once its bounds are at hand, the same way.
  void fetchChildren(unsigned int p) const { __builtin_prefetch(begin(p)); }

private:
  std::size_t size_;
  // p's children are children_[start_[p], start_[p + 1]); size_ + 1 bounds.
  std::unique_ptr<unsigned int[]> start_;
  // Child positions, grouped by parent position; start_[size_] of them.
  std::unique_ptr<unsigned int[]> children_;
};

} // namespace kel
