// Shared pieces of the property tests: a small graph with a sub-graph, an observer that records
// what it is told, and helpers that drain the iterators the queries hand out.
#pragma once

#include "host/Element.h"
#include "host/Graph.h"
#include "host/Iterator.h"
#include "host/Observable.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace sunburst_test {

// Root graph with nodes n[0..4] and the chain edges e[0..3] (n[i] -> n[i+1]); `sub` holds
// n[1], n[2] and e[1].
struct SmallGraph {
  kel::Graph root{"root"};
  std::vector<kel::node> n;
  std::vector<kel::edge> e;
  kel::Graph *sub;

  SmallGraph() {
    for (int i = 0; i < 5; ++i)
      n.push_back(root.addNode());
    for (int i = 0; i < 4; ++i)
      e.push_back(root.addEdge(n[i], n[i + 1]));
    sub = root.addSubGraph("sub");
    sub->addEdge(e[1]);
  }
};

// One notification as (kind, element id); the "all" kinds carry UINT_MAX.
using Notice = std::pair<kel::EventType, unsigned int>;

// Records every event sent by the observables it is registered with, except their deletion.
struct EventRecorder : kel::Observable {
  std::vector<Notice> events;
  void treatEvent(const kel::Event &event) override {
    if (event.type != kel::EventType::Deleted)
      events.emplace_back(event.type, event.id);
  }
};

// The before/after pair that one write of a node value sends.
inline std::vector<Notice> nodeWrite(kel::node n) {
  return {{kel::EventType::BeforeSetNodeValue, n.id}, {kel::EventType::AfterSetNodeValue, n.id}};
}
inline std::vector<Notice> edgeWrite(kel::edge e) {
  return {{kel::EventType::BeforeSetEdgeValue, e.id}, {kel::EventType::AfterSetEdgeValue, e.id}};
}
inline std::vector<Notice> allNodesWrite() {
  return {{kel::EventType::BeforeSetAllNodeValue, UINT_MAX},
          {kel::EventType::AfterSetAllNodeValue, UINT_MAX}};
}
inline std::vector<Notice> allEdgesWrite() {
  return {{kel::EventType::BeforeSetAllEdgeValue, UINT_MAX},
          {kel::EventType::AfterSetAllEdgeValue, UINT_MAX}};
}
// The notices of several writes, in order.
inline std::vector<Notice> concat(std::initializer_list<std::vector<Notice>> parts) {
  std::vector<Notice> all;
  for (const auto &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The ids `it` yields, in order; deletes `it`.
template <class T> std::vector<unsigned int> drainIds(kel::Iterator<T> *it) {
  std::vector<unsigned int> ids;
  while (it->hasNext())
    ids.push_back(it->next().id);
  delete it;
  return ids;
}

// The ids `it` yields, ascending (for iterators whose order is the store's own); deletes `it`.
template <class T> std::vector<unsigned int> sortedIds(kel::Iterator<T> *it) {
  std::vector<unsigned int> ids = drainIds(it);
  std::sort(ids.begin(), ids.end());
  return ids;
}

} // namespace sunburst_test
