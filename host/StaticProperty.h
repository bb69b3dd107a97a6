// A flat per-node array bound to a graph, indexed by node position: the cheap scratch
// storage of algorithms.
#pragma once

#include "Graph.h"

#include <vector>

namespace kel {

// One T per node of `graph`; entry i belongs to the node at position i. The graph must not
// gain or lose nodes while the array is in use.
template <class T> class NodeStaticProperty {
public:
  explicit NodeStaticProperty(const Graph *graph, const T &fill = T())
      : graph_(graph), values_(graph->nodeCount(), fill) {}
  // The entry of n. Precondition: n is a node of the graph.
  typename std::vector<T>::reference operator[](node n) { return values_[graph_->nodePosition(n)]; }
  typename std::vector<T>::const_reference operator[](node n) const {
    return values_[graph_->nodePosition(n)];
  }
  // The entry at position i.
  typename std::vector<T>::reference operator[](unsigned int i) { return values_[i]; }
  typename std::vector<T>::const_reference operator[](unsigned int i) const { return values_[i]; }
  void setAll(const T &value) { values_.assign(values_.size(), value); }
  std::size_t size() const { return values_.size(); }
  const Graph *getGraph() const { return graph_; }

private:
  const Graph *graph_;
  std::vector<T> values_;
};

} // namespace kel
