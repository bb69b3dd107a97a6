// Invariants of the whole layout on random trees (children tile their parent's range, rings by
// depth, point counts, labels inside their sectors), the pre-order of the writes, and trees too
// deep for one call frame per level.
#include "TreeBuilder.h"

#include "host/Observable.h"
#include "properties/Properties.h"
#include "properties/VectorProperties.h"
#include "sunburst/SectorGeometry.h"
#include "sunburst/SunBurstResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sunburst_test;

// A random tree: node i > 0 hangs below a uniformly chosen earlier node; leaf sizes in [0, 10).
struct RandomTree {
  std::vector<int> parents;
  std::vector<double> leafSizes;
};

// The parents are all drawn before the leaf sizes, from raw mt19937 output and plain arithmetic,
// so a seed gives the same tree with any standard library. Starting the parent loop at i = 1 keeps
// rng() % i from dividing by zero and forces node 1 below node 0.
RandomTree randomTree(std::uint32_t seed, std::size_t count) {
  std::mt19937 rng(seed);
  RandomTree t;
  t.parents.push_back(-1);
  for (std::size_t i = 1; i < count; ++i)
    t.parents.push_back(static_cast<int>(rng() % i));
  // Inner nodes draw a size too, though expectFromTree weighs them by their children alone.
  // Dividing the 32-bit draw by 2^32 keeps the size strictly below 10.
  for (std::size_t i = 0; i < count; ++i)
    t.leafSizes.push_back(10.0 * (rng() / 4294967296.0));
  return t;
}

// What a node should get, worked out top-down from the tree alone.
struct Expected {
  // Angles are in radians and not reduced to one turn: start grows from -pi/2 towards 3pi/2, so
  // the tests compare it through angleGap or fmod.
  double start, span, inner, outer;
};

// Runs the layout once per test on a 300-node tree and works out the expected sectors separately.
// The parameters are the seed and the "Real surface" setting.
class RandomTreeLayout : public ::testing::TestWithParam<std::tuple<std::uint32_t, bool>> {
protected:
  void SetUp() override {
    const auto [seed, realSurface] = GetParam();
    tree = randomTree(seed, 300);
    nodes = buildTree(graph, tree.parents);
    children.assign(nodes.size(), {});
    // Children are listed by ascending index. The expected ranges hold only if the graph iterates
    // over its children in this same order.
    for (std::size_t i = 1; i < nodes.size(); ++i)
      children[static_cast<std::size_t>(tree.parents[i])].push_back(i);

    auto *leafSize = new kel::DoubleProperty(&graph, "size");
    graph.attachProperty("size", leafSize);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      leafSize->setNodeValue(nodes[i], tree.leafSizes[i]);
    kel::DataSet dataSet;
    dataSet.set("Leaf size", leafSize);
    dataSet.set("Real surface", realSurface);
    ASSERT_TRUE(runSunBurst(graph, &dataSet));

    polygons = dynamic_cast<kel::CoordVectorProperty *>(graph.findProperty(POLYGON_PROPERTY));
    paths = dynamic_cast<kel::CoordVectorProperty *>(graph.findProperty(LABEL_PATH_PROPERTY));
    sizes = dynamic_cast<kel::DoubleVectorProperty *>(graph.findProperty(LABEL_SIZES_PROPERTY));
    // A missing property or one of another type leaves a null pointer here. The fatal failure in
    // SetUp then keeps the test body from running, so the tests use the pointers unchecked.
    ASSERT_TRUE(polygons && paths && sizes);
    expectFromTree(realSurface);
  }

  // Subtree weights by plain recursion (the trees here are shallow), then ranges and rings.
  void expectFromTree(bool realSurface) {
    weight.assign(nodes.size(), 0);
    // Post-order sum: a leaf's size is raised to MIN_LEAF_WEIGHT, so no inner weight is zero when
    // place divides by it.
    std::function<double(std::size_t)> weigh = [&](std::size_t i) {
      if (children[i].empty())
        return weight[i] = std::max(tree.leafSizes[i], MIN_LEAF_WEIGHT);
      double sum = 0;
      for (std::size_t c : children[i])
        sum += weigh(c);
      return weight[i] = sum;
    };
    weigh(0);
    // Sized in full before place runs, because place holds a reference to the parent's entry while
    // it fills in the descendants.
    expected.assign(nodes.size(), {});
    expected[0] = {-PI / 2, TWO_PI, 5, 15};
    std::function<void(std::size_t)> place = [&](std::size_t i) {
      const Expected &e = expected[i];
      const double inner = e.outer + 1;
      // With equal areas, outer² - inner² stays at the root's 225 - 25 = 200. Depth 1 starts at 15
      // + 1 = 16 and ends at sqrt(200 + 256), about 21.354; with constant thickness it ends at 26.
      const double outer = realSurface
                               ? std::sqrt((e.outer * e.outer - e.inner * e.inner) + inner * inner)
                               : inner + 10;
      double start = e.start;
      for (std::size_t c : children[i]) {
        const double span = e.span * (weight[c] / weight[i]);
        expected[c] = {start, span, inner, outer};
        start += span;
        place(c);
      }
    };
    place(0);
  }

  kel::Graph graph;
  RandomTree tree;
  std::vector<kel::node> nodes;
  std::vector<std::vector<std::size_t>> children;
  std::vector<double> weight;
  std::vector<Expected> expected;
  // Looked up in the graph by SetUp and not deleted by the fixture.
  kel::CoordVectorProperty *polygons = nullptr;
  kel::CoordVectorProperty *paths = nullptr;
  kel::DoubleVectorProperty *sizes = nullptr;
};

// Compares the stored outlines with one another, not with expected. An outline runs along the
// inner arc from start to end and back along the outer one, so its first point gives the start
// angle and the point at half its size the end angle.
TEST_P(RandomTreeLayout, ChildrenTileTheirParentsRange) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (children[i].empty())
      continue;
    const std::vector<kel::Coord> parent = polygons->nodeValue(nodes[i]);
    double boundary = angleOf(parent.front());
    for (std::size_t c : children[i]) {
      const std::vector<kel::Coord> outline = polygons->nodeValue(nodes[c]);
      ASSERT_FALSE(outline.empty()) << "node " << c;
      EXPECT_NEAR(angleGap(angleOf(outline.front()), boundary), 0.0, 2e-6) << "node " << c;
      boundary = angleOf(outline[outline.size() / 2]);
    }
    // Neighbours that meet could still fall short of the parent's end or pass it, so the last
    // boundary is checked as well.
    EXPECT_NEAR(angleGap(boundary, angleOf(parent[parent.size() / 2])), 0.0, 2e-6)
        << "last child of node " << i;
  }
}

TEST_P(RandomTreeLayout, OutlinesFollowTheWeightsAndTheRings) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    const Expected &e = expected[i];
    const std::vector<kel::Coord> outline = polygons->nodeValue(nodes[i]);
    const std::size_t perArc = static_cast<std::size_t>(sunburst::pointsPerArc(e.span));
    ASSERT_EQ(outline.size(), 2 * perArc);
    EXPECT_NEAR(angleGap(angleOf(outline.front()), e.start), 0.0, 2e-6);
    EXPECT_NEAR(angleGap(angleOf(outline[perArc]), e.start + e.span), 0.0, 2e-6);
    for (std::size_t k = 0; k < perArc; ++k) {
      // The tolerance is relative because the rounding error of float coordinates grows with the
      // radius.
      EXPECT_NEAR(radiusOf(outline[k]), e.inner, 1e-4 * e.inner);
      EXPECT_NEAR(radiusOf(outline[perArc + k]), e.outer, 1e-4 * e.outer);
    }
  }
}

TEST_P(RandomTreeLayout, LabelsHaveOneSizePerPointAndStayInTheirSector) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    const Expected &e = expected[i];
    const std::vector<kel::Coord> path = paths->nodeValue(nodes[i]);
    const std::vector<double> size = sizes->nodeValue(nodes[i]);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(path.size(), size.size());
    for (std::size_t k = 0; k < path.size(); ++k) {
      const double r = radiusOf(path[k]);
      EXPECT_GE(r, e.inner * (1 - 1e-6));
      EXPECT_LE(r, e.outer * (1 + 1e-6));
      // The arc form may pass the end by its margin of 0.0001.
      const double offset = std::fmod(angleOf(path[k]) - e.start + 3 * TWO_PI, TWO_PI);
      // Adding three turns keeps the fmod argument positive, since the difference is never below
      // -5pi/2. A point rounded to just before the start wraps to almost a full turn, which the
      // second condition accepts.
      EXPECT_TRUE(offset <= e.span + 1.001e-4 || offset >= TWO_PI - 1e-6) << "point " << k;
      EXPECT_GE(size[k], 0.0);
    }
  }
}

// Three seeds times two surface settings give six runs of each test.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomTreeLayout,
                         ::testing::Combine(::testing::Values(1u, 7u, 2024u), ::testing::Bool()));

// Records the order in which a property's node values are written.
class WriteRecorder : public kel::Observable {
public:
  void treatEvent(const kel::Event &event) override {
    // Recording the event before the write as well would list each node twice.
    if (event.type == kel::EventType::AfterSetNodeValue)
      written.push_back(event.id);
  }
  std::vector<unsigned int> written;
};

TEST(SunBurstLayout, WritesEachNodeBeforeItsChildrenInChildOrder) {
  kel::Graph graph;
  const RandomTree tree = randomTree(99, 120);
  const std::vector<kel::node> nodes = buildTree(graph, tree.parents);
  // Attached before the run so that the recorder can watch it. The run has to write into this very
  // property, or nothing is recorded.
  auto *polygons = new kel::CoordVectorProperty(&graph, POLYGON_PROPERTY);
  graph.attachProperty(POLYGON_PROPERTY, polygons);
  WriteRecorder recorder;
  polygons->addObserver(&recorder);
  ASSERT_TRUE(runSunBurst(graph));
  // The recorder is destroyed before the graph, so it must not stay registered.
  polygons->removeObserver(&recorder);

  std::vector<unsigned int> preOrder;
  std::function<void(kel::node)> visit = [&](kel::node n) {
    preOrder.push_back(n.id);
    std::unique_ptr<kel::Iterator<kel::node>> it(graph.children(n));
    while (it->hasNext())
      visit(it->next());
  };
  visit(nodes[0]);
  // Equality also proves that each node is written exactly once.
  EXPECT_EQ(recorder.written, preOrder);
}

TEST(SunBurstLayout, DeepChainNeedsNoCallFramePerLevel) {
  const std::size_t depth = 200000;
  kel::Graph graph;
  std::vector<int> parents(depth);
  // Node 0 gets parent -1 and every later node the one before it, which makes a single chain.
  for (std::size_t i = 0; i < depth; ++i)
    parents[i] = static_cast<int>(i) - 1;
  const std::vector<kel::node> nodes = buildTree(graph, parents);

  const kel::AlgorithmContext context(&graph);
  SunBurst sunburst(&context);
  kel::NodeStaticProperty<double> weights(&graph, 0.0);
  // Called directly first, so the weighing is tested apart from the full run. The one leaf's 0.0
  // is raised to the minimum, and each ancestor, having one child, takes over that weight
  // unchanged.
  sunburst.updateSize(nodes[0], weights);
  EXPECT_EQ(weights[nodes[0]], MIN_LEAF_WEIGHT);
  EXPECT_EQ(weights[nodes.back()], MIN_LEAF_WEIGHT);

  kel::DataSet dataSet;
  // Constant thickness makes the radius linear in the depth, which the last check relies on.
  dataSet.set("Real surface", false);
  ASSERT_TRUE(runSunBurst(graph, &dataSet));
  auto *polygons = dynamic_cast<kel::CoordVectorProperty *>(graph.findProperty(POLYGON_PROPERTY));
  ASSERT_NE(polygons, nullptr);
  const std::vector<kel::Coord> deepest = polygons->nodeValue(nodes.back());
  // A single child inherits the whole turn, so even the deepest node has 54 points on each arc.
  ASSERT_EQ(deepest.size(), 108u);
  // Each level adds 10 of thickness and 1 of gap: 5 + 11 * 199999 = 2199994. Floats of that size
  // are 0.25 apart, hence the wide tolerance.
  EXPECT_NEAR(radiusOf(deepest.front()), 5.0 + 11.0 * (depth - 1), 0.5);
}

} // namespace
