// Shared pieces of the vector property tests on binary and generic access: the two property
// kinds with sample values, a graph fixture and an observer that records every notification.
#pragma once

#include "host/Graph.h"
#include "host/Observable.h"
#include "properties/VectorProperties.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sunburst_test {

using kel::Coord;
using kel::edge;
using kel::EventType;
using kel::node;

// One property kind: the class, its template base, the base of the other kind, and sample
// values a() .. c() that differ pairwise and from the empty vector.
struct DoubleVectorKind {
  using Property = kel::DoubleVectorProperty;
  using Descriptor = kel::DoubleVectorType;
  using Value = std::vector<double>;
  using Base = kel::DoubleVectorPropertyBase;
  using OtherBase = kel::CoordVectorPropertyBase;
  static Value a() { return {1.5, -2.0}; }
  static Value b() { return {3.0, 4.0, 5.0}; }
  static Value c() { return {0.25}; }
};

struct CoordVectorKind {
  using Property = kel::CoordVectorProperty;
  using Descriptor = kel::LineType;
  using Value = std::vector<Coord>;
  using Base = kel::CoordVectorPropertyBase;
  using OtherBase = kel::DoubleVectorPropertyBase;
  static Value a() { return {Coord(1.5f, -2.f, 0.f)}; }
  static Value b() { return {Coord(3.f, 4.f, 5.f), Coord(-1.f, 0.5f, 2.f)}; }
  static Value c() { return {Coord(0.25f, 0.f, 0.f), Coord(), Coord(9.f, 9.f, 9.f)}; }
};

using VectorKinds = ::testing::Types<DoubleVectorKind, CoordVectorKind>;

// Records (type, id) of every notification it receives.
class Recorder : public kel::Observable {
public:
  std::vector<std::pair<EventType, unsigned int>> events;
  void treatEvent(const kel::Event &event) override { events.emplace_back(event.type, event.id); }
};

// A root graph with four nodes and three edges, a sub-graph holding the first two nodes and
// the edge between them, and a property of the root named "values" with a recorder listening.
template <class Kind> class PropertyFixture : public ::testing::Test {
protected:
  using Property = typename Kind::Property;
  using Value = typename Kind::Value;

  PropertyFixture() {
    for (int i = 0; i < 4; ++i)
      nodes.push_back(graph.addNode());
    edges.push_back(graph.addEdge(nodes[0], nodes[1]));
    edges.push_back(graph.addEdge(nodes[1], nodes[2]));
    edges.push_back(graph.addEdge(nodes[2], nodes[3]));
    sub = graph.addSubGraph("sub");
    sub->addNode(nodes[0]);
    sub->addNode(nodes[1]);
    sub->addEdge(edges[0]);
    property = std::make_unique<Property>(&graph, "values");
    property->addObserver(&recorder);
  }

  // Every node and edge value, both defaults and both stored counts, as text: a snapshot
  // that any change of the property alters.
  std::string snapshot() const { return snapshotOf(*property); }
  std::string snapshotOf(const Property &p) const {
    std::ostringstream os;
    os << p.getNodeDefaultStringValue() << '|' << p.getEdgeDefaultStringValue();
    for (node n : nodes)
      os << '|' << p.getNodeStringValue(n);
    for (edge e : edges)
      os << '|' << p.getEdgeStringValue(e);
    os << '|' << p.numberOfNonDefaultValuatedNodes() << '|' << p.numberOfNonDefaultValuatedEdges();
    return os.str();
  }

  // Gives the property (or p) distinct defaults and a few stored values: nodes read a, b, a, c
  // and edges b, b, c. The fixture's recorder forgets the notifications this caused.
  void populate() {
    populate(*property);
    recorder.events.clear();
  }
  void populate(Property &p) const {
    p.setAllNodeValue(Kind::a());
    p.setAllEdgeValue(Kind::b());
    p.setNodeValue(nodes[1], Kind::b());
    p.setNodeValue(nodes[3], Kind::c());
    p.setEdgeValue(edges[2], Kind::c());
  }

  kel::Graph graph;
  kel::Graph *sub = nullptr;
  std::vector<node> nodes;
  std::vector<edge> edges;
  Recorder recorder; // declared before the property, so it outlives it
  std::unique_ptr<Property> property;
};

} // namespace sunburst_test
