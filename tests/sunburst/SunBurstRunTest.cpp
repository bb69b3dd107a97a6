// Checks of SunBurst::run from end to end: refusals that leave the graph untouched, the one-node
// tree, weights and how they split the turn, the parameters and their defaults, ring radii, and
// where the six results are written in a graph hierarchy.
#include "TreeBuilder.h"
#include "support/AllocationFailure.h"
#include "support/ErrorCapture.h"
#include "support/LiveThreads.h"

#include "host/Streams.h"
#include "properties/Properties.h"
#include "properties/VectorProperties.h"
#include "sunburst/SectorGeometry.h"
#include "sunburst/SunBurstResults.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sunburst_test;

using sunburst_test::ErrorCapture;

std::vector<kel::Coord> outlineOf(kel::Graph &g, kel::node n) {
  auto *polygons = dynamic_cast<kel::CoordVectorProperty *>(g.findProperty(POLYGON_PROPERTY));
  return polygons ? polygons->nodeValue(n) : std::vector<kel::Coord>();
}

// The angular range of a stored outline: its first inner point lies at the start angle and its
// first outer point at the end angle, neither accumulated.
struct Range {
  double start, end;
};
Range rangeOf(const std::vector<kel::Coord> &outline) {
  return {angleOf(outline.front()), angleOf(outline[outline.size() / 2])};
}

TEST(SunBurstRun, RefusesGraphsThatAreNotTrees) {
  kel::Graph graph;
  const std::vector<kel::node> n = buildTree(graph, {-1, 0, -1}); // two roots
  kel::LayoutProperty *layout = new kel::LayoutProperty(&graph, LAYOUT_PROPERTY);
  graph.attachProperty(LAYOUT_PROPERTY, layout);
  layout->setNodeValue(n[1], kel::Coord(1, 2, 3));

  testing::internal::CaptureStdout();
  EXPECT_FALSE(runSunBurst(graph));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "The graph is not a tree\n");

  EXPECT_EQ(graph.localPropertyNames(), std::vector<std::string>{LAYOUT_PROPERTY});
  EXPECT_EQ(layout->nodeValue(n[1]), kel::Coord(1, 2, 3));
  EXPECT_EQ(layout->nodeValue(n[0]), kel::Coord(0, 0, 0));
}

TEST(SunBurstRun, OneNodeTree) {
  kel::Graph graph;
  const kel::node root = graph.addNode();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(runSunBurst(graph));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  const std::vector<kel::Coord> outline = outlineOf(graph, root);
  ASSERT_EQ(outline.size(), 108u);
  for (std::size_t i = 0; i < 108; ++i)
    EXPECT_NEAR(radiusOf(outline[i]), i < 54 ? 5.0 : 15.0, 1e-5) << i;

  auto *size = dynamic_cast<kel::SizeProperty *>(graph.findProperty(SIZE_PROPERTY));
  auto *layout = dynamic_cast<kel::LayoutProperty *>(graph.findProperty(LAYOUT_PROPERTY));
  auto *shape = dynamic_cast<kel::IntegerProperty *>(graph.findProperty(SHAPE_PROPERTY));
  ASSERT_TRUE(size && layout && shape);
  // The box of the 54 discrete outer points, a little smaller than the circle's.
  EXPECT_NEAR(size->nodeValue(root).width(), 29.987, 0.001);
  EXPECT_NEAR(size->nodeValue(root).height(), 29.974, 0.001);
  EXPECT_EQ(size->nodeValue(root).depth(), 1.0f);
  EXPECT_NEAR(layout->nodeValue(root).x(), 0.0, 1e-5);
  EXPECT_NEAR(layout->nodeValue(root).y(), -0.0132, 0.0002);
  EXPECT_EQ(layout->nodeValue(root).z(), 0.0f);
  EXPECT_EQ(shape->nodeValue(root), 50);

  auto *paths = dynamic_cast<kel::CoordVectorProperty *>(graph.findProperty(LABEL_PATH_PROPERTY));
  auto *sizes = dynamic_cast<kel::DoubleVectorProperty *>(graph.findProperty(LABEL_SIZES_PROPERTY));
  ASSERT_TRUE(paths && sizes);
  EXPECT_EQ(paths->nodeValue(root).size(), 21u);
  EXPECT_EQ(sizes->nodeValue(root), std::vector<double>(21, 5.0));
}

TEST(SunBurstRun, LeafCountsSplitTheTurnWithoutLeafSizes) {
  // Root; child 1 with three leaves; child 2 a leaf: three quarters against one quarter.
  kel::Graph graph;
  const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0, 1, 1, 1});
  ASSERT_TRUE(runSunBurst(graph));
  const std::vector<kel::Coord> first = outlineOf(graph, n[1]);
  const std::vector<kel::Coord> second = outlineOf(graph, n[2]);
  // 50 * 1.5pi / 2pi = 37.5 rounds to 38; 12.5 rounds to 12.
  ASSERT_EQ(first.size(), 2u * 42);
  ASSERT_EQ(second.size(), 2u * 16);
  EXPECT_NEAR(angleGap(rangeOf(first).start, -PI / 2), 0.0, 1e-6);
  EXPECT_NEAR(angleGap(rangeOf(first).end, PI), 0.0, 1e-6);
  EXPECT_NEAR(angleGap(rangeOf(second).start, PI), 0.0, 1e-6);
  EXPECT_NEAR(angleGap(rangeOf(second).end, 3 * PI / 2), 0.0, 1e-6);
}

TEST(SunBurstRun, UpdateSizeAddsChildrenInIterationOrder) {
  // Below one parent: 1e16, 1, 1 gives exactly 1e16 (each 1 is lost in rounding); 1, 1, 1e16
  // gives 1e16 + 2. Inner nodes' own entries are discarded.
  struct Case {
    std::vector<double> leaves;
    double sum;
  };
  const Case cases[] = {{{1e16, 1, 1}, 1e16}, {{1, 1, 1e16}, 1e16 + 2}};
  for (const Case &c : cases) {
    kel::Graph graph;
    const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0, 0});
    const kel::AlgorithmContext context(&graph);
    SunBurst sunburst(&context);
    kel::NodeStaticProperty<double> weights(&graph, 123.0);
    for (std::size_t i = 0; i < 3; ++i)
      weights[n[i + 1]] = c.leaves[i];
    sunburst.updateSize(n[0], weights);
    EXPECT_EQ(weights[n[0]], c.sum);
  }
}

TEST(SunBurstRun, SmallLeafSizesWeighTheMinimum) {
  // Each value goes to the first of two leaves, the second weighing the minimum; equal weights
  // split the turn at the top (pi/2). The inner node's own leaf size plays no part.
  const double values[] = {0.0, -3.0, 0.000001, 0.00001, -std::numeric_limits<double>::infinity()};
  for (double v : values) {
    SCOPED_TRACE(v);
    kel::Graph graph;
    const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0});
    auto *leafSize = new kel::DoubleProperty(&graph, "size");
    graph.attachProperty("size", leafSize);
    leafSize->setNodeValue(n[0], 1000.0);
    leafSize->setNodeValue(n[1], v);
    leafSize->setNodeValue(n[2], 0.00001);
    kel::DataSet dataSet;
    dataSet.set("Leaf size", leafSize);
    ASSERT_TRUE(runSunBurst(graph, &dataSet));
    EXPECT_NEAR(angleGap(rangeOf(outlineOf(graph, n[1])).end, PI / 2), 0.0, 1e-6);
    EXPECT_NEAR(angleGap(rangeOf(outlineOf(graph, n[2])).start, PI / 2), 0.0, 1e-6);
  }
}

TEST(SunBurstRun, LeafSizesWeighTheirLeaves) {
  // Leaf sizes 1 and 3, and a leaf holding the property's default 0 (the minimum weight):
  // the first quarter and the next three quarters of the turn, and a sliver.
  kel::Graph graph;
  const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0, 0});
  auto *leafSize = new kel::DoubleProperty(&graph, "size");
  graph.attachProperty("size", leafSize);
  leafSize->setNodeValue(n[1], 1.0);
  leafSize->setNodeValue(n[2], 3.0);
  kel::DataSet dataSet;
  dataSet.set("Leaf size", leafSize);
  ASSERT_TRUE(runSunBurst(graph, &dataSet));
  EXPECT_NEAR(angleGap(rangeOf(outlineOf(graph, n[1])).end, 0.0), 0.0, 1e-4);
  EXPECT_NEAR(angleGap(rangeOf(outlineOf(graph, n[2])).end, 3 * PI / 2), 0.0, 1e-4);
  EXPECT_EQ(outlineOf(graph, n[3]).size(), 8u);
}

TEST(SunBurstRun, NullLeafSizeEntryMeansNone) {
  kel::Graph graph;
  const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0, 1});
  kel::DataSet dataSet;
  dataSet.set("Leaf size", static_cast<kel::DoubleProperty *>(nullptr));
  ASSERT_TRUE(runSunBurst(graph, &dataSet));
  // One leaf each: halves.
  EXPECT_NEAR(angleGap(rangeOf(outlineOf(graph, n[1])).end, PI / 2), 0.0, 1e-6);
}

// Outer radius of the first child's ring for a data set built by `fill`.
struct SurfaceCase {
  const char *what;
  bool withDataSet;
  void (*fill)(kel::DataSet &);
  double childOuterRadius;
};

TEST(SunBurstRun, RealSurfaceParameterAndItsDefault) {
  const double sameArea = std::sqrt(456.0);
  const SurfaceCase cases[] = {
      {"no data set", false, [](kel::DataSet &) {}, sameArea},
      {"empty data set", true, [](kel::DataSet &) {}, sameArea},
      {"other entries only", true,
       [](kel::DataSet &d) { d.set("Leaf size", static_cast<kel::DoubleProperty *>(nullptr)); },
       sameArea},
      {"true", true, [](kel::DataSet &d) { d.set("Real surface", true); }, sameArea},
      {"false", true, [](kel::DataSet &d) { d.set("Real surface", false); }, 26.0},
      {"key differs in case", true, [](kel::DataSet &d) { d.set("real surface", false); },
       sameArea},
      {"stored as an int: treated as absent", true,
       [](kel::DataSet &d) { d.set("Real surface", 0); }, sameArea},
  };
  for (const SurfaceCase &c : cases) {
    SCOPED_TRACE(c.what);
    kel::Graph graph;
    const std::vector<kel::node> n = buildTree(graph, {-1, 0});
    kel::DataSet dataSet;
    c.fill(dataSet);
    ASSERT_TRUE(runSunBurst(graph, c.withDataSet ? &dataSet : nullptr));
    const std::vector<kel::Coord> outline = outlineOf(graph, n[1]);
    ASSERT_EQ(outline.size(), 108u);
    EXPECT_NEAR(radiusOf(outline.front()), 16.0, 1e-5);
    EXPECT_NEAR(radiusOf(outline.back()), c.childOuterRadius, 1e-5);
  }
}

TEST(SunBurstRun, RingRadiiByDepth) {
  // A chain of four nodes: every level on the next ring, a single child taking the whole turn.
  for (bool realSurface : {false, true}) {
    SCOPED_TRACE(realSurface ? "same area" : "same thickness");
    kel::Graph graph;
    const std::vector<kel::node> n = buildTree(graph, {-1, 0, 1, 2});
    kel::DataSet dataSet;
    dataSet.set("Real surface", realSurface);
    ASSERT_TRUE(runSunBurst(graph, &dataSet));
    double inner = 5.0;
    double thickness = 10.0;
    for (std::size_t d = 0; d < n.size(); ++d) {
      const std::vector<kel::Coord> outline = outlineOf(graph, n[d]);
      ASSERT_EQ(outline.size(), 108u);
      EXPECT_NEAR(radiusOf(outline.front()), inner, 1e-5) << "depth " << d;
      EXPECT_NEAR(radiusOf(outline.back()), inner + thickness, 1e-5) << "depth " << d;
      if (!realSurface) {
        EXPECT_NEAR(inner, 5.0 + 11.0 * d, 1e-12);
      } else {
        // Each ring keeps the root ring's area, 200 pi.
        const double outer = inner + thickness;
        EXPECT_NEAR(PI * (outer * outer - inner * inner), 200 * PI, 1e-9) << "depth " << d;
      }
      const double next = inner + thickness + 1.0;
      thickness = realSurface ? std::sqrt(200.0 + next * next) - next : 10.0;
      inner = next;
    }
  }
}

TEST(SunBurstRun, ResultsOfASubGraphStayLocalExceptTheLabels) {
  kel::Graph root;
  const std::vector<kel::node> n = buildTree(root, {-1, 0, 0});
  auto *parentLayout = new kel::LayoutProperty(&root, LAYOUT_PROPERTY);
  root.attachProperty(LAYOUT_PROPERTY, parentLayout);
  parentLayout->setNodeValue(n[1], kel::Coord(7, 8, 9));
  const kel::edge firstEdge = root.edgeArray().front();
  parentLayout->setEdgeValue(firstEdge, {kel::Coord(1, 1, 0)});
  auto *parentPaths = new kel::CoordVectorProperty(&root, LABEL_PATH_PROPERTY);
  root.attachProperty(LABEL_PATH_PROPERTY, parentPaths);
  auto *parentSizes = new kel::DoubleVectorProperty(&root, LABEL_SIZES_PROPERTY);
  root.attachProperty(LABEL_SIZES_PROPERTY, parentSizes);
  auto *parentPolygons = new kel::CoordVectorProperty(&root, POLYGON_PROPERTY);
  root.attachProperty(POLYGON_PROPERTY, parentPolygons);

  kel::Graph *sub = root.addSubGraph("sub");
  for (kel::node v : n)
    sub->addNode(v);
  for (kel::edge e : root.edgeArray())
    sub->addEdge(e);

  ASSERT_TRUE(runSunBurst(*sub));
  for (const char *name : {POLYGON_PROPERTY, LAYOUT_PROPERTY, SHAPE_PROPERTY, SIZE_PROPERTY})
    EXPECT_TRUE(sub->hasLocalProperty(name)) << name;
  for (const char *name : {LABEL_PATH_PROPERTY, LABEL_SIZES_PROPERTY})
    EXPECT_FALSE(sub->hasLocalProperty(name)) << name;

  // The ancestor's own layout and outlines are untouched; its label properties got the paths.
  EXPECT_EQ(parentLayout->nodeValue(n[1]), kel::Coord(7, 8, 9));
  EXPECT_EQ(parentLayout->nodeValue(n[0]), kel::Coord(0, 0, 0));
  EXPECT_EQ(parentLayout->edgeValue(firstEdge).size(), 1u);
  EXPECT_TRUE(parentPolygons->nodeValue(n[0]).empty());
  for (kel::node v : n) {
    EXPECT_FALSE(parentPaths->nodeValue(v).empty());
    EXPECT_EQ(parentPaths->nodeValue(v).size(), parentSizes->nodeValue(v).size());
  }
  auto *subPolygons = dynamic_cast<kel::CoordVectorProperty *>(sub->findProperty(POLYGON_PROPERTY));
  ASSERT_NE(subPolygons, nullptr);
  EXPECT_EQ(subPolygons->nodeValue(n[0]).size(), 108u);
}

TEST(SunBurstRun, EdgesLoseTheirBends) {
  kel::Graph graph;
  const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0});
  auto *layout = new kel::LayoutProperty(&graph, LAYOUT_PROPERTY);
  graph.attachProperty(LAYOUT_PROPERTY, layout);
  for (kel::edge e : graph.edgeArray())
    layout->setEdgeValue(e, {kel::Coord(1, 2, 0), kel::Coord(3, 4, 0)});
  ASSERT_TRUE(runSunBurst(graph));
  EXPECT_EQ(graph.findProperty(LAYOUT_PROPERTY), layout);
  for (kel::edge e : graph.edgeArray())
    EXPECT_TRUE(layout->edgeValue(e).empty());
  // Node positions are the centres of the outlines' boxes, not the old values.
  EXPECT_NEAR(layout->nodeValue(n[0]).y(), -0.0132, 0.0002);
}

TEST(SunBurstRun, ResultNameHeldByAnotherTypeIsRefusedBeforeAnyWrite) {
  for (const char *taken : RESULT_PROPERTIES) {
    SCOPED_TRACE(taken);
    kel::Graph graph;
    buildTree(graph, {-1, 0, 0});
    graph.attachProperty(taken, new kel::StringProperty(&graph, taken));
    ErrorCapture errors;
    EXPECT_FALSE(runSunBurst(graph));
    const std::string message = errors.text();
    EXPECT_NE(message.find(std::string("\"") + taken + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"string\""), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
    EXPECT_EQ(graph.localPropertyNames(), std::vector<std::string>{taken});
  }
}

TEST(SunBurstRun, LabelNameHeldByAnotherTypeInAnAncestorIsRefused) {
  kel::Graph root;
  const std::vector<kel::node> n = buildTree(root, {-1, 0});
  root.attachProperty(LABEL_SIZES_PROPERTY, new kel::DoubleProperty(&root, LABEL_SIZES_PROPERTY));
  kel::Graph *sub = root.addSubGraph();
  for (kel::node v : n)
    sub->addNode(v);
  sub->addEdge(root.edgeArray().front());
  ErrorCapture errors;
  EXPECT_FALSE(runSunBurst(*sub));
  EXPECT_NE(errors.text().find("\"viewLabelPathsSize\""), std::string::npos);
  EXPECT_TRUE(sub->localPropertyNames().empty());
}

TEST(SunBurstRun, LeafSizesThatAreNoFiniteNumbersAreRefused) {
  struct Case {
    const char *what;
    double first, second;
    const char *says;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"NaN", std::nan(""), 1.0, "node 1"},
      {"infinity", inf, 1.0, "node 1"},
      {"sum overflows", 1e308, 1e308, "largest double"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kel::Graph graph;
    const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0});
    auto *leafSize = new kel::DoubleProperty(&graph, "size");
    graph.attachProperty("size", leafSize);
    leafSize->setNodeValue(n[1], c.first);
    leafSize->setNodeValue(n[2], c.second);
    kel::DataSet dataSet;
    dataSet.set("Leaf size", leafSize);
    ErrorCapture errors;
    EXPECT_FALSE(runSunBurst(graph, &dataSet));
    EXPECT_NE(errors.text().find(c.says), std::string::npos) << errors.text();
    EXPECT_EQ(graph.localPropertyNames(), std::vector<std::string>{"size"});
  }
}

TEST(SunBurstRun, SecondRunOverwritesEveryNode) {
  kel::Graph graph;
  const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0, 2});
  ASSERT_TRUE(runSunBurst(graph));
  ASSERT_NEAR(radiusOf(outlineOf(graph, n[1]).back()), std::sqrt(456.0), 1e-5);
  kel::DataSet dataSet;
  dataSet.set("Real surface", false);
  ASSERT_TRUE(runSunBurst(graph, &dataSet));
  EXPECT_EQ(graph.localPropertyNames().size(), 6u);
  EXPECT_NEAR(radiusOf(outlineOf(graph, n[1]).back()), 26.0, 1e-5);
  EXPECT_NEAR(radiusOf(outlineOf(graph, n[3]).back()), 37.0, 1e-5);
}

// Records the node writes a property reports.
struct WriteRecorder : kel::Observable {
  std::vector<std::pair<kel::EventType, unsigned>> events;
  void treatEvent(const kel::Event &event) override {
    if (event.type != kel::EventType::Deleted)
      events.emplace_back(event.type, event.id);
  }
};

// Empties the outline of one node as soon as the run has written it.
struct OutlineEmptier : kel::Observable {
  kel::CoordVectorProperty *outlines = nullptr;
  kel::node target;
  void treatEvent(const kel::Event &event) override {
    if (event.type == kel::EventType::AfterSetNodeValue && event.id == target.id &&
        !outlines->nodeValue(target).empty())
      outlines->setNodeValue(target, std::vector<kel::Coord>());
  }
};

// An observer may change the outlines as they are written: the bounding boxes are then taken
// from what the store holds, and an outline emptied on the way has a box of nothing at the
// origin, while every other node's box is its outline's.
TEST(SunBurstRun, AnOutlineEmptiedByAnObserverHasAnEmptyBoxAtTheOrigin) {
  kel::Graph graph;
  const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0, 1});
  auto *outlines = new kel::CoordVectorProperty(&graph);
  graph.attachProperty(POLYGON_PROPERTY, outlines);
  OutlineEmptier emptier;
  emptier.outlines = outlines;
  emptier.target = n[2];
  outlines->addObserver(&emptier);
  ASSERT_TRUE(runSunBurst(graph));
  outlines->removeObserver(&emptier);

  auto *layout = dynamic_cast<kel::LayoutProperty *>(graph.findProperty(LAYOUT_PROPERTY));
  auto *sizes = dynamic_cast<kel::SizeProperty *>(graph.findProperty(SIZE_PROPERTY));
  ASSERT_TRUE(layout && sizes);
  EXPECT_TRUE(outlines->nodeValue(n[2]).empty());
  EXPECT_EQ(layout->nodeValue(n[2]), kel::Coord(0, 0, 0));
  EXPECT_EQ(sizes->nodeValue(n[2]), kel::Size(0, 0, 1));
  // The others' boxes span their outlines.
  for (kel::node other : {n[0], n[1], n[3]}) {
    const std::vector<kel::Coord> &outline = outlines->nodeValue(other);
    ASSERT_FALSE(outline.empty());
    float lowX = outline.front().x(), highX = lowX;
    for (const kel::Coord &p : outline) {
      lowX = std::min(lowX, p.x());
      highX = std::max(highX, p.x());
    }
    EXPECT_EQ(sizes->nodeValue(other).width(), highX - lowX) << other.id;
    EXPECT_FLOAT_EQ(layout->nodeValue(other).x(), (lowX + highX) * 0.5f) << other.id;
  }
}

// With an observer on the outlines the run writes node by node, looking the label properties
// up at every node; unobserved it moves whole pre-orders in. Both must leave the same six
// results, bit for bit, and the observer must hear every node's write in pre-order. The tree
// is placed in several blocks, so that both ways of writing cross from one to the next.
TEST(SunBurstRun, ObservedAndUnobservedRunsLeaveTheSameResults) {
  std::mt19937 rng(5);
  std::vector<int> parents{-1};
  for (int i = 1; i < 20000; ++i)
    parents.push_back(int(rng() % unsigned(i)));
  kel::Graph quiet, observed;
  const std::vector<kel::node> a = buildTree(quiet, parents);
  const std::vector<kel::node> b = buildTree(observed, parents);
  auto *watched = new kel::CoordVectorProperty(&observed);
  observed.attachProperty(POLYGON_PROPERTY, watched);
  WriteRecorder recorder;
  watched->addObserver(&recorder);
  ASSERT_TRUE(runSunBurst(quiet));
  ASSERT_TRUE(runSunBurst(observed));
  watched->removeObserver(&recorder);

  // The six results, in the order the run creates them.
  EXPECT_EQ(quiet.localPropertyNames(),
            (std::vector<std::string>{POLYGON_PROPERTY, LABEL_PATH_PROPERTY, LABEL_SIZES_PROPERTY,
                                      LAYOUT_PROPERTY, SHAPE_PROPERTY, SIZE_PROPERTY}));
  const auto same = [](const auto &x, const auto &y) {
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto of = [](kel::Graph &g, const char *name) { return g.findProperty(name); };
    auto *pa = dynamic_cast<kel::CoordVectorProperty *>(of(quiet, LABEL_PATH_PROPERTY));
    auto *pb = dynamic_cast<kel::CoordVectorProperty *>(of(observed, LABEL_PATH_PROPERTY));
    auto *sa = dynamic_cast<kel::DoubleVectorProperty *>(of(quiet, LABEL_SIZES_PROPERTY));
    auto *sb = dynamic_cast<kel::DoubleVectorProperty *>(of(observed, LABEL_SIZES_PROPERTY));
    auto *la = dynamic_cast<kel::LayoutProperty *>(of(quiet, LAYOUT_PROPERTY));
    auto *lb = dynamic_cast<kel::LayoutProperty *>(of(observed, LAYOUT_PROPERTY));
    auto *za = dynamic_cast<kel::SizeProperty *>(of(quiet, SIZE_PROPERTY));
    auto *zb = dynamic_cast<kel::SizeProperty *>(of(observed, SIZE_PROPERTY));
    ASSERT_TRUE(pa && pb && sa && sb && la && lb && za && zb);
    ASSERT_TRUE(same(outlineOf(quiet, a[i]), outlineOf(observed, b[i]))) << "node " << i;
    ASSERT_TRUE(same(pa->nodeValue(a[i]), pb->nodeValue(b[i]))) << "node " << i;
    ASSERT_TRUE(same(sa->nodeValue(a[i]), sb->nodeValue(b[i]))) << "node " << i;
    const kel::Coord ca = la->nodeValue(a[i]), cb = lb->nodeValue(b[i]);
    const kel::Size ea = za->nodeValue(a[i]), eb = zb->nodeValue(b[i]);
    ASSERT_EQ(std::memcmp(&ca, &cb, sizeof ca), 0) << "node " << i;
    ASSERT_EQ(std::memcmp(&ea, &eb, sizeof ea), 0) << "node " << i;
  }

  // Pre-order of the tree, children in creation order.
  std::vector<std::vector<int>> children(parents.size());
  for (std::size_t i = 1; i < parents.size(); ++i)
    children[parents[i]].push_back(int(i));
  std::vector<std::pair<kel::EventType, unsigned>> expected;
  std::vector<int> pending{0};
  while (!pending.empty()) {
    const int v = pending.back();
    pending.pop_back();
    expected.emplace_back(kel::EventType::BeforeSetNodeValue, b[v].id);
    expected.emplace_back(kel::EventType::AfterSetNodeValue, b[v].id);
    pending.insert(pending.end(), children[v].rbegin(), children[v].rend());
  }
  EXPECT_EQ(recorder.events, expected);
}

// Every local property's text value for every node, with the property's name: the whole
// visible result of a run.
std::vector<std::string> resultsOf(const kel::Graph &graph) {
  std::vector<std::string> results;
  for (const std::string &name : graph.localPropertyNames()) {
    const kel::PropertyInterface *property = graph.findProperty(name);
    for (kel::node n : graph.nodeArray())
      results.push_back(name + " " + property->getNodeStringValue(n));
  }
  return results;
}

// A change made between check and run: what it does to the checked graph, and whether the
// graph the run then sees is a tree.
struct ChangeAfterCheck {
  const char *what;
  void (*change)(kel::Graph &graph, const std::vector<kel::node> &n, SunBurst &sunburst,
                 kel::Graph &other);
  bool tree;
};

// The run lays out the graph as it is when it runs, whatever the check saw: its results are
// those of a run without a check.
TEST(SunBurstRun, RunAfterCheckLaysOutTheGraphAsItIsThen) {
  using Nodes = const std::vector<kel::node>;
  const ChangeAfterCheck cases[] = {
      {"no change", [](kel::Graph &, Nodes &, SunBurst &, kel::Graph &) {}, true},
      {"a leaf added",
       [](kel::Graph &g, Nodes &n, SunBurst &, kel::Graph &) { g.addEdge(n[2], g.addNode()); },
       true},
      {"a leaf moved",
       [](kel::Graph &g, Nodes &n, SunBurst &, kel::Graph &) {
         const std::unique_ptr<kel::Iterator<kel::edge>> in(g.getInEdges(n[3]));
         g.delEdge(in->next());
         g.addEdge(n[2], n[3]);
       },
       true},
      {"a second root", [](kel::Graph &g, Nodes &, SunBurst &, kel::Graph &) { g.addNode(); },
       false},
      {"another graph",
       [](kel::Graph &, Nodes &, SunBurst &s, kel::Graph &other) { s.graph = &other; }, true},
  };
  for (const ChangeAfterCheck &c : cases) {
    SCOPED_TRACE(c.what);
    kel::Graph graph, other;
    const std::vector<kel::node> n = buildTree(graph, {-1, 0, 0, 1});
    buildTree(other, {-1, 0, 0, 0, 3});
    const kel::AlgorithmContext context(&graph);
    SunBurst sunburst(&context);
    std::string reason;
    ASSERT_TRUE(sunburst.check(reason));
    c.change(graph, n, sunburst, other);
    testing::internal::CaptureStdout();
    EXPECT_EQ(sunburst.run(), c.tree);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.tree ? "" : "The graph is not a tree\n");
    if (!c.tree)
      continue;
    kel::Graph &laidOut = *sunburst.graph;
    const std::vector<std::string> afterCheck = resultsOf(laidOut);
    ASSERT_TRUE(runSunBurst(laidOut));
    EXPECT_EQ(afterCheck, resultsOf(laidOut));
  }
}

// The placement's team is a matter of speed only: the calling thread alone and a team of four
// leave the same results, bit for bit, observed or not (a tree of several blocks, so that the
// team places one while another is written, of several chunks of the loops that rank it and
// weigh its leaves, and large enough for its weights to be summed and its sectors spanned
// subtree by subtree), and no thread of the team outlives the run.
TEST(SunBurstRun, ResultsDoNotDependOnTheTeamAndNoHelperOutlivesTheRun) {
  std::mt19937 rng(11);
  std::vector<int> parents{-1};
  for (int i = 1; i < 140000; ++i)
    parents.push_back(int(rng() % unsigned(i)));
  const int threadsBefore = omp_get_max_threads();
  for (const bool observe : {false, true}) {
    SCOPED_TRACE(observe ? "observed" : "unobserved");
    std::vector<std::vector<kel::Coord>> outlines[2];
    std::vector<std::string> results[2];
    for (const int threads : {1, 4}) {
      kel::Graph graph;
      const std::vector<kel::node> n = buildTree(graph, parents);
      WriteRecorder recorder;
      kel::CoordVectorProperty *polygons = nullptr;
      if (observe) {
        polygons = new kel::CoordVectorProperty(&graph);
        graph.attachProperty(POLYGON_PROPERTY, polygons);
        polygons->addObserver(&recorder);
      }
      omp_set_num_threads(threads);
      const std::size_t before = liveThreads();
      ASSERT_TRUE(runSunBurst(graph));
      EXPECT_EQ(kel::helperThreads().held, 0u) << threads << " threads";
      EXPECT_TRUE(sunburst_test::threadsBackTo(before)) << threads << " threads";
      if (polygons != nullptr)
        polygons->removeObserver(&recorder);
      for (kel::node v : n)
        outlines[threads == 4].push_back(outlineOf(graph, v));
      results[threads == 4] = resultsOf(graph);
    }
    ASSERT_EQ(outlines[0].size(), outlines[1].size());
    for (std::size_t k = 0; k < outlines[0].size(); ++k)
      ASSERT_TRUE(outlines[0][k].size() == outlines[1][k].size() &&
                  std::memcmp(outlines[0][k].data(), outlines[1][k].data(),
                              outlines[0][k].size() * sizeof(kel::Coord)) == 0)
          << "node " << k;
    EXPECT_EQ(results[0], results[1]);
  }
  omp_set_num_threads(threadsBefore);
}

// The check takes the placement's helpers for the run to come: none is held once the run, a
// check that finds no tree, a second check or the algorithm's end has come.
TEST(SunBurstRun, NoHelperOutlivesTheCheckThatTookIt) {
  struct Case {
    const char *what;
    bool tree;
    int checks;
    bool run;
  };
  const Case cases[] = {
      {"a tree checked and run", true, 1, true},   {"a tree checked twice and run", true, 2, true},
      {"a tree checked, no run", true, 1, false},  {"no tree checked", false, 1, false},
      {"no tree checked and run", false, 1, true},
  };
  std::mt19937 rng(5);
  std::vector<int> parents{-1};
  for (int i = 1; i < 20000; ++i)
    parents.push_back(int(rng() % unsigned(i)));
  // Nothing held, and no thread left once the parked ones end.
  const auto backTo = [](std::size_t count) {
    return kel::helperThreads().held == 0 && sunburst_test::threadsBackTo(count);
  };
  const int threadsBefore = omp_get_max_threads();
  omp_set_num_threads(4);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kel::Graph graph;
    buildTree(graph, parents);
    if (!c.tree)
      graph.addNode();
    const std::size_t before = liveThreads();
    {
      const kel::AlgorithmContext context(&graph);
      SunBurst sunburst(&context);
      std::string reason;
      for (int k = 0; k < c.checks; ++k)
        EXPECT_EQ(sunburst.check(reason), c.tree);
      if (c.tree) {
        EXPECT_EQ(kel::helperThreads().held, 3u) << "held for the run";
      }
      if (!c.tree) {
        EXPECT_TRUE(backTo(before)) << "after the check";
      }
      if (c.run) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(sunburst.run(), c.tree);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(backTo(before)) << "after the run";
      }
    }
    EXPECT_TRUE(backTo(before)) << "after the algorithm";
  }
  omp_set_num_threads(threadsBefore);
}

TEST(SunBurstRun, RunThatRunsOutOfMemoryThrowsLeaksNothingAndCanBeRepeated) {
  // Hundreds of runs: a small team keeps each parallel loop from waiting for a full one on a
  // busy machine.
  const int threadsBefore = omp_get_max_threads();
  omp_set_num_threads(2);
  const std::vector<int> parents = {-1, 0, 0, 1, 1, 1, 2, 6};
  std::vector<std::string> expected;
  {
    kel::Graph reference;
    buildTree(reference, parents);
    ASSERT_TRUE(runSunBurst(reference)); // also starts the worker threads once
    expected = resultsOf(reference);
  }
  const long liveBefore = sunburst_test::liveAllocations();
  long failures = 0;
  for (long skip = 0;; ++skip) {
    bool completed = false;
    {
      kel::Graph graph;
      buildTree(graph, parents);
      try {
        sunburst_test::FailingAllocation failing(skip);
        completed = runSunBurst(graph);
        EXPECT_FALSE(failing.failed()) << "allocation " << skip << " failed unreported";
      } catch (const std::bad_alloc &) {
        ++failures;
        // Whatever was created is attached whole: named, bound to this graph, found by name.
        for (const std::string &name : graph.localPropertyNames()) {
          const kel::PropertyInterface *property = graph.findProperty(name);
          ASSERT_NE(property, nullptr) << name;
          EXPECT_EQ(property->getName(), name);
          EXPECT_EQ(property->getGraph(), &graph) << name;
          EXPECT_NE(std::find(std::begin(RESULT_PROPERTIES), std::end(RESULT_PROPERTIES), name),
                    std::end(RESULT_PROPERTIES))
              << name;
        }
        EXPECT_TRUE(runSunBurst(graph)) << "after a failure at allocation " << skip;
        EXPECT_EQ(resultsOf(graph), expected) << "after a failure at allocation " << skip;
      }
      if (completed) {
        EXPECT_EQ(resultsOf(graph), expected);
      }
    }
    EXPECT_EQ(sunburst_test::liveAllocations(), liveBefore) << "allocation " << skip;
    if (completed)
      break;
  }
  EXPECT_GE(failures, 10);
  RecordProperty("allocationPointsSwept", static_cast<int>(failures));
  omp_set_num_threads(threadsBefore);
}

} // namespace
