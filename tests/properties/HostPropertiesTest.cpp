// The host's plain property kinds on the typed template, and the vector operations of the two
// vector kinds: defaults, names, prototypes, in-place default changes, layout bends, labels,
// and concurrent reads of doubles.
#include "properties/Properties.h"

#include "PropertyTestSupport.h"
#include "properties/VectorProperties.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using kel::Coord;
using kel::edge;
using kel::Graph;
using kel::node;
using kel::PropertyInterface;
using sunburst_test::drainIds;
using sunburst_test::EventRecorder;
using sunburst_test::nodeWrite;
using sunburst_test::SmallGraph;
using sunburst_test::sortedIds;

namespace {

// Each kind goes through the same steps behind PropertyInterface: a text is written and read back,
// then a prototype is cloned onto the subgraph and must keep the type name and default but none of
// the stored values.
TEST(HostProperties, EveryKindNamesItselfAndClonesAnEmptyPrototype) {
  SmallGraph g;
  struct Case {
    std::string typeName;
    std::function<PropertyInterface *(Graph *)> make;
    // The text is compared with what the getter returns, so it must be spelled exactly as the
    // property writes it: vector elements are separated by a comma and a space, coordinates by a
    // comma alone.
    std::string storedText; // a non-default node value
  };
  const std::vector<Case> cases = {
      {"double", [](Graph *gr) { return new kel::DoubleProperty(gr, "x"); }, "2.5"},
      {"int", [](Graph *gr) { return new kel::IntegerProperty(gr, "x"); }, "-4"},
      {"bool", [](Graph *gr) { return new kel::BooleanProperty(gr, "x"); }, "true"},
      {"layout", [](Graph *gr) { return new kel::LayoutProperty(gr, "x"); }, "(1,2,3)"},
      {"size", [](Graph *gr) { return new kel::SizeProperty(gr, "x"); }, "(2,2,2)"},
      {"string", [](Graph *gr) { return new kel::StringProperty(gr, "x"); }, "label"},
      {"vector<double>", [](Graph *gr) { return new kel::DoubleVectorProperty(gr, "x"); },
       "(1.5, 2)"},
      {"vector<coord>", [](Graph *gr) { return new kel::CoordVectorProperty(gr, "x"); },
       "((1,2,3))"},
  };
  for (const Case &c : cases) {
    std::unique_ptr<PropertyInterface> p(c.make(&g.root));
    // Read from the source property so that the clone's value can be checked against it below,
    // which spares the table a column of default texts.
    const std::string defaultText = p->getNodeDefaultStringValue();
    ASSERT_TRUE(p->setNodeStringValue(g.n[1], c.storedText)) << c.typeName;
    EXPECT_EQ(p->getNodeStringValue(g.n[1]), c.storedText) << c.typeName;
    EXPECT_EQ(p->getTypename(), c.typeName);
    std::unique_ptr<PropertyInterface> clone(p->clonePrototype(g.sub, "copy"));
    EXPECT_EQ(clone->getTypename(), c.typeName);
    EXPECT_EQ(clone->getGraph(), g.sub) << c.typeName;
    EXPECT_EQ(clone->getName(), "copy") << c.typeName;
    EXPECT_EQ(clone->numberOfNonDefaultValuatedNodes(), 0u) << c.typeName;
    EXPECT_EQ(clone->getNodeStringValue(g.n[1]), defaultText) << c.typeName;
  }
}

// Each property is an unnamed temporary that lives until the end of its statement, long enough for
// the comparison. Sizes start at 1 in each dimension, not at 0, and a layout has different value
// types for nodes and edges.
TEST(HostProperties, DefaultsOfTheKinds) {
  SmallGraph g;
  EXPECT_EQ(kel::DoubleProperty(&g.root).nodeValue(g.n[0]), 0.0);
  EXPECT_EQ(kel::IntegerProperty(&g.root).edgeValue(g.e[0]), 0);
  EXPECT_FALSE(kel::BooleanProperty(&g.root).nodeValue(g.n[0]));
  EXPECT_EQ(kel::LayoutProperty(&g.root).nodeValue(g.n[0]), Coord(0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(kel::LayoutProperty(&g.root).edgeValue(g.e[0]).empty());
  EXPECT_EQ(kel::SizeProperty(&g.root).nodeValue(g.n[0]), kel::Size(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(kel::StringProperty(&g.root).nodeValue(g.n[0]), "");
}

// Values held in place compare with the default by equality; the default change must still
// keep what every node reads and count the right nodes.
TEST(HostProperties, InPlaceDefaultChangeKeepsNodeValues) {
  SmallGraph g;
  kel::IntegerProperty p(&g.root, "p");
  p.setNodeValue(g.n[0], 5);
  p.setNodeValue(g.n[1], 7);
  // Before this call node 1 stores 7 and nodes 2 to 4 read the old default 0. Afterwards node 1
  // equals the default and stops counting, while nodes 2 to 4 must count as holding 0, so the
  // total goes from 2 to 4.
  p.setNodeDefaultValue(7);
  const std::vector<int> expected{5, 7, 0, 0, 0};
  for (unsigned int i = 0; i < 5; ++i)
    EXPECT_EQ(p.nodeValue(g.n[i]), expected[i]) << "node " << i;
  // Id 30 is none of the five nodes checked above and was never written, so it reads the new
  // default.
  EXPECT_EQ(p.nodeValue(node(30)), 7);
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 4u);
  EXPECT_EQ(sortedIds(p.getNonDefaultValuatedNodes()),
            (std::vector<unsigned int>{g.n[0].id, g.n[2].id, g.n[3].id, g.n[4].id}));
  // The search is for the default itself: it must still find node 1, which no longer counts as
  // non-default.
  EXPECT_EQ(drainIds(p.getNodesEqualTo(7)), (std::vector<unsigned int>{g.n[1].id}));
}

TEST(HostProperties, DoubleNodeValuesReadConcurrently) {
  Graph graph;
  const int count = 2000;
  std::vector<node> nodes;
  for (int i = 0; i < count; ++i)
    nodes.push_back(graph.addNode());
  kel::DoubleProperty p(&graph, "weights");
  // Odd nodes get no write of their own and read this value; even ones are overwritten below, so
  // node 6 reads 3.0 and node 7 reads -1.0.
  p.setAllNodeValue(-1.0);
  for (int i = 0; i < count; i += 2)
    p.setNodeValue(nodes[i], 0.5 * i);
  // All writes are finished before the parallel loop, which only reads the property. Each thread
  // counts its own mismatches and the reduction adds them up, so the single assertion runs after
  // the loop.
  int mismatches = 0;
#pragma omp parallel for reduction(+ : mismatches) num_threads(4)
  for (int i = 0; i < count; ++i) {
    const double expected = i % 2 == 0 ? 0.5 * i : -1.0;
    if (p.nodeValue(nodes[i]) != expected)
      ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(HostProperties, LayoutHoldsNodePositionsAndEdgeBends) {
  SmallGraph g;
  kel::LayoutProperty layout(&g.root, "viewLayout");
  layout.setNodeValue(g.n[2], Coord(1.0f, 2.0f, 3.0f));
  const std::vector<Coord> bends{Coord(1.0f, 1.0f, 0.0f), Coord(2.0f, 2.0f, 0.0f)};
  layout.setEdgeValue(g.e[0], bends);
  layout.setEdgeValue(g.e[3], bends);
  EXPECT_EQ(layout.getEdgeStringValue(g.e[0]), "((1,1,0), (2,2,0))");
  // The x searched for is 1.0001 while 1.0 is stored: the lookup matches coordinates within a
  // tolerance, not bit by bit.
  EXPECT_EQ(drainIds(layout.getNodesEqualTo(Coord(1.0001f, 2.0f, 3.0f))),
            (std::vector<unsigned int>{g.n[2].id}));
  EXPECT_EQ(sortedIds(layout.getEdgesEqualTo(bends)),
            (std::vector<unsigned int>{g.e[0].id, g.e[3].id}));

  // Attached only now, so that the earlier writes are not recorded. The recorder is declared after
  // the layout and is destroyed before it, hence the explicit removal once the reset is done.
  EventRecorder recorder;
  layout.addObserver(&recorder);
  layout.setAllEdgeValue(std::vector<Coord>{});
  layout.removeObserver(&recorder);
  EXPECT_EQ(recorder.events, sunburst_test::allEdgesWrite());
  EXPECT_FALSE(layout.hasNonDefaultValuatedEdges());
  EXPECT_TRUE(layout.edgeValue(g.e[0]).empty());
  EXPECT_EQ(layout.nodeValue(g.n[2]), Coord(1.0f, 2.0f, 3.0f)) << "nodes are not touched";
}

TEST(HostProperties, StringsLabelNodes) {
  SmallGraph g;
  kel::StringProperty labels(&g.root, "viewLabel");
  ASSERT_TRUE(labels.setNodeStringValue(g.n[0], "root"));
  labels.setNodeValue(g.n[3], "leaf");
  labels.setNodeValue(g.n[4], "leaf");
  EXPECT_EQ(labels.nodeValue(g.n[0]), "root");
  EXPECT_EQ(labels.getNodeStringValue(g.n[3]), "leaf");
  EXPECT_EQ(sortedIds(labels.getNodesEqualTo("leaf")),
            (std::vector<unsigned int>{g.n[3].id, g.n[4].id}));
  // The result is 1 because "root" sorts after "leaf"; nodes 1 and 2 below were never labelled and
  // tie on the empty default.
  EXPECT_EQ(labels.compare(g.n[0], g.n[3]), 1);
  EXPECT_EQ(labels.compare(g.n[1], g.n[2]), 0);
}

TEST(HostProperties, SizesCompareWithTheCoordinateTolerance) {
  SmallGraph g;
  kel::SizeProperty sizes(&g.root, "viewSize");
  sizes.setNodeValue(g.n[0], kel::Size(2.0f, 1.0f, 1.0f));
  sizes.setNodeValue(g.n[1], kel::Size(1.0001f, 1.0f, 1.0f));
  // Node 2 is never written and stands for the default size (1,1,1). Node 0 differs from it by a
  // whole unit, node 1 by only 0.0001, which counts as equal.
  EXPECT_EQ(sizes.compare(g.n[0], g.n[2]), 1);
  EXPECT_EQ(sizes.compare(g.n[1], g.n[2]), 0);
  EXPECT_EQ(sizes.numberOfNonDefaultValuatedNodes(), 1u) << "within tolerance of the default";
}

TEST(VectorProperties, VectorSizeResizeAndElementText) {
  SmallGraph g;
  kel::DoubleVectorProperty doubles(&g.root, "d");
  kel::CoordVectorProperty coords(&g.root, "c");
  doubles.setNodeValue(g.n[0], {1.5, -2.0, 1e-7});
  coords.setNodeValue(g.n[0], {Coord(1.0f, 2.0f, 3.0f)});
  coords.setEdgeValue(g.e[0], {Coord(1.0f, 2.0f, 3.0f)});

  EXPECT_EQ(doubles.getNodeVectorSize(g.n[0]), 3u);
  EXPECT_EQ(doubles.getNodeVectorSize(g.n[1]), 0u);
  EXPECT_EQ(coords.getEdgeVectorSize(g.e[0]), 1u);
  EXPECT_EQ(doubles.getNodeElementStringValue(g.n[0], 0), "1.5");
  EXPECT_EQ(doubles.getNodeElementStringValue(g.n[0], 2), "1e-07");
  // Index 3 is one past the last of the three elements and yields an empty text rather than a
  // failure.
  EXPECT_EQ(doubles.getNodeElementStringValue(g.n[0], 3), "");
  EXPECT_EQ(coords.getNodeElementStringValue(g.n[0], 0), "(1,2,3)");

  EventRecorder recorder;
  doubles.addObserver(&recorder);
  // Growing from 3 to 5 keeps the existing elements and appends zeros, and observers see the same
  // events as for one ordinary write of the node.
  doubles.resizeNodeValue(g.n[0], 5);
  doubles.removeObserver(&recorder);
  EXPECT_EQ(recorder.events, nodeWrite(g.n[0]));
  EXPECT_EQ(doubles.nodeValue(g.n[0]), (std::vector<double>{1.5, -2.0, 1e-7, 0.0, 0.0}));
  doubles.resizeNodeValue(g.n[0], 1);
  EXPECT_EQ(doubles.nodeValue(g.n[0]), (std::vector<double>{1.5}));
  coords.resizeEdgeValue(g.e[0], 2);
  EXPECT_EQ(coords.edgeValue(g.e[0]),
            (std::vector<Coord>{Coord(1.0f, 2.0f, 3.0f), Coord(0.0f, 0.0f, 0.0f)}));
  // Size 0 leaves an empty vector, which equals the default, so the node drops out of the count.
  coords.resizeNodeValue(g.n[0], 0);
  EXPECT_EQ(coords.numberOfNonDefaultValuatedNodes(), 0u) << "resized to the default";
}

} // namespace
