// Tests of the layout driver: the graph it builds, the parameters it passes the plug-in and the
// results it reads back.
#include "layout/LayoutDriver.h"
#include "sunburst/SunBurstResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace sunburst_cli;

namespace {

// root -> a (a1, a2, a3), b; the shape whose split the plug-in's run is known for.
Hierarchy threePlusOne(double leafA, double leafB) {
  Hierarchy t;
  t.addNode("root", -1);
  const int a = t.addNode("a", 0);
  for (int i = 1; i <= 3; ++i)
    t.addNode("a" + std::to_string(i), a, leafA);
  t.addNode("b", 0, leafB);
  return t;
}

LaidOutTree layOutOk(Hierarchy t, const LayoutOptions &options) {
  LaidOutTree out;
  std::string error;
  EXPECT_TRUE(layOut(std::move(t), options, out, error)) << error;
  return out;
}

// Smallest and largest polar angle of a node's outline, taken in [-pi/2, 3pi/2).
std::pair<double, double> angularSpan(const LaidOutTree &out, int index) {
  double lo = 1e9, hi = -1e9;
  for (const kel::Coord &p : out.polygons->nodeValue(out.nodeOf[index])) {
    double a = std::atan2(p.y(), p.x());
    if (a < -M_PI / 2 - 1e-6)
      a += 2 * M_PI;
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  return {lo, hi};
}

double outerRadius(const LaidOutTree &out, int index) {
  double r = 0;
  for (const kel::Coord &p : out.polygons->nodeValue(out.nodeOf[index]))
    r = std::max(r, std::hypot(double(p.x()), double(p.y())));
  return r;
}

} // namespace

TEST(LayOut, BuildsOneGraphNodePerHierarchyNodeWithLabelsAndMetrics) {
  const LaidOutTree out = layOutOk(threePlusOne(2, 5), LayoutOptions());
  ASSERT_TRUE(out.graph);
  ASSERT_EQ(out.graph->nodeCount(), 6u);
  EXPECT_EQ(out.graph->edgeCount(), 5u);
  EXPECT_EQ(out.hierarchy.size(), 6);
  EXPECT_EQ(out.subtreeSizes, (std::vector<double>{11, 6, 2, 2, 2, 5}));
  auto *labels = dynamic_cast<kel::StringProperty *>(out.graph->findProperty("viewLabel"));
  auto *metric = dynamic_cast<kel::DoubleProperty *>(out.graph->findProperty("viewMetric"));
  ASSERT_NE(labels, nullptr);
  ASSERT_NE(metric, nullptr);
  for (int i = 0; i < 6; ++i) {
    const kel::node n = out.nodeOf[i];
    EXPECT_EQ(labels->nodeValue(n), out.hierarchy.nodes[i].name);
    EXPECT_EQ(metric->nodeValue(n), out.subtreeSizes[i]);
    EXPECT_GE(out.polygons->nodeValue(n).size(), 8u) << "node " << i;
    EXPECT_EQ(out.shapes->nodeValue(n), 50);
    EXPECT_EQ(out.labelSizes->nodeValue(n).size(), out.labelPaths->nodeValue(n).size());
  }
  // Children in hierarchy order: the first edge out of the root goes to "a".
  kel::Iterator<kel::node> *children = out.graph->children(out.nodeOf[0]);
  ASSERT_TRUE(children->hasNext());
  EXPECT_EQ(children->next(), out.nodeOf[1]);
  delete children;
}

TEST(LayOut, LabelsLeftForLaterComeFromLabelGraphWithTheSameNames) {
  LayoutOptions options;
  options.labels = false;
  LaidOutTree out = layOutOk(threePlusOne(2, 5), options);
  ASSERT_TRUE(out.isLaidOut());
  EXPECT_EQ(out.graph->findProperty("viewLabel"), nullptr);
  labelGraph(out);
  auto *labels = dynamic_cast<kel::StringProperty *>(out.graph->findProperty("viewLabel"));
  ASSERT_NE(labels, nullptr);
  for (int i = 0; i < out.hierarchy.size(); ++i)
    EXPECT_EQ(labels->nodeValue(out.nodeOf[i]), out.hierarchy.nodes[i].name) << "node " << i;
}

namespace {

// Every node's outline and label path in `kept` are those of the same node in `full`.
void expectSamePictureResults(const LaidOutTree &kept, const LaidOutTree &full) {
  for (int i = 0; i < full.hierarchy.size(); ++i) {
    EXPECT_EQ(kept.polygons->nodeValue(kept.nodeOf[i]), full.polygons->nodeValue(full.nodeOf[i]))
        << "node " << i;
    EXPECT_EQ(kept.labelPaths->nodeValue(kept.nodeOf[i]),
              full.labelPaths->nodeValue(full.nodeOf[i]))
        << "node " << i;
  }
}

} // namespace

TEST(LayOut, KeepingThePictureResultsLeavesWhatThePictureReadsAsItWas) {
  for (const bool labels : {false, true}) {
    LayoutOptions options;
    options.labels = labels;
    const LaidOutTree full = layOutOk(threePlusOne(2, 5), options);
    LaidOutTree kept = layOutOk(threePlusOne(2, 5), options);
    keepPictureResults(kept);
    EXPECT_FALSE(kept.isLaidOut());
    EXPECT_EQ(kept.labelSizes, nullptr);
    EXPECT_EQ(kept.layout, nullptr);
    EXPECT_EQ(kept.sizes, nullptr);
    EXPECT_EQ(kept.shapes, nullptr);
    ASSERT_NE(kept.polygons, nullptr);
    ASSERT_NE(kept.labelPaths, nullptr);
    std::vector<std::string> names = kept.graph->localPropertyNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{LABEL_PATH_PROPERTY, METRIC_PROPERTY, POLYGON_PROPERTY}))
        << (labels ? "labelled" : "unlabelled");
    EXPECT_EQ(kept.subtreeSizes, full.subtreeSizes);
    expectSamePictureResults(kept, full);
  }
}

TEST(LayOut, APictureOnlyLayoutKeepsTheOutlinesLabelPathsAndSubtreeSizesAlone) {
  const LaidOutTree full = layOutOk(threePlusOne(2, 5), LayoutOptions());
  LayoutOptions options;
  options.pictureOnly = true;
  const LaidOutTree kept = layOutOk(threePlusOne(2, 5), options);
  EXPECT_FALSE(kept.isLaidOut());
  ASSERT_NE(kept.polygons, nullptr);
  ASSERT_NE(kept.labelPaths, nullptr);
  std::vector<std::string> names = kept.graph->localPropertyNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{LABEL_PATH_PROPERTY, POLYGON_PROPERTY}));
  EXPECT_EQ(kept.subtreeSizes, full.subtreeSizes);
  expectSamePictureResults(kept, full);
}

TEST(LayOut, LeafSizesReachThePluginOnlyWhenAsked) {
  // Counted, a (3 leaves) gets three quarters of the turn, -pi/2 to pi; with sizes 1,1,1 and 9
  // it gets a quarter, -pi/2 to 0.
  LayoutOptions counted;
  counted.useLeafSize = false;
  const LaidOutTree byCount = layOutOk(threePlusOne(1, 9), counted);
  const auto [countLo, countHi] = angularSpan(byCount, 1);
  EXPECT_NEAR(countLo, -M_PI / 2, 1e-3);
  EXPECT_NEAR(countHi, M_PI, 1e-3);
  const LaidOutTree bySize = layOutOk(threePlusOne(1, 9), LayoutOptions());
  const auto [sizeLo, sizeHi] = angularSpan(bySize, 1);
  EXPECT_NEAR(sizeLo, -M_PI / 2, 1e-3);
  EXPECT_NEAR(sizeHi, 0, 1e-3);
}

TEST(LayOut, RealSurfaceChangesTheOuterRings) {
  LayoutOptions even;
  even.realSurface = false;
  const LaidOutTree evenRings = layOutOk(threePlusOne(1, 1), even);
  const LaidOutTree equalAreas = layOutOk(threePlusOne(1, 1), LayoutOptions());
  // Rings of equal thickness 10 with a gap of 1: 5-15 for the root, 16-26, 27-37.
  EXPECT_NEAR(outerRadius(evenRings, 0), 15, 0.01);
  EXPECT_NEAR(outerRadius(evenRings, 2), 37, 0.01);
  EXPECT_GT(std::abs(outerRadius(equalAreas, 2) - 37), 0.5);
}

TEST(LayOut, RefusesAnEmptyHierarchy) {
  LaidOutTree out;
  std::string error;
  EXPECT_FALSE(layOut(Hierarchy(), LayoutOptions(), out, error));
  EXPECT_EQ(error, "the hierarchy has no nodes");
  EXPECT_FALSE(out.graph);
}

namespace {

// Indices that are not in pre-order (a's second child comes after b's subtree), as readers that
// number nodes by first appearance produce them.
Hierarchy interleaved() {
  Hierarchy t;
  t.addNode("root", -1);
  const int a = t.addNode("a", 0);
  const int b = t.addNode("b", 0);
  t.addNode("a1", a, 2);
  t.addNode("b1", b, 3);
  t.addNode("a2", a, 4);
  return t;
}

} // namespace

TEST(LayOut, EveryIndexKeepsItsOwnNodeWhenIndicesAreNotInPreOrder) {
  const Hierarchy h = interleaved();
  const std::vector<int> order = h.preOrder();
  ASSERT_EQ(order, (std::vector<int>{0, 1, 3, 5, 2, 4}));
  Hierarchy renumbered;
  std::vector<int> newIndex(h.nodes.size());
  for (int i : order)
    newIndex[i] = renumbered.addNode(h.nodes[i].name, i == 0 ? -1 : newIndex[h.nodes[i].parent],
                                     h.nodes[i].size);

  const LaidOutTree out = layOutOk(h, LayoutOptions());
  const LaidOutTree reference = layOutOk(renumbered, LayoutOptions());
  auto *labels = dynamic_cast<kel::StringProperty *>(out.graph->findProperty("viewLabel"));
  ASSERT_NE(labels, nullptr);
  // The graph holds its nodes in the hierarchy's pre-order.
  std::vector<kel::node> preOrderNodes;
  for (int i : order)
    preOrderNodes.push_back(out.nodeOf[i]);
  EXPECT_EQ(out.graph->nodeArray(), preOrderNodes);
  for (int i = 0; i < h.size(); ++i) {
    const kel::node n = out.nodeOf[i];
    const kel::node r = reference.nodeOf[newIndex[i]];
    EXPECT_EQ(labels->nodeValue(n), h.nodes[i].name);
    EXPECT_EQ(out.subtreeSizes[i], reference.subtreeSizes[newIndex[i]]) << h.nodes[i].name;
    EXPECT_EQ(out.polygons->nodeValue(n), reference.polygons->nodeValue(r)) << h.nodes[i].name;
    EXPECT_EQ(out.labelPaths->nodeValue(n), reference.labelPaths->nodeValue(r)) << h.nodes[i].name;
    // Children in hierarchy order, each the node of its own index.
    std::unique_ptr<kel::Iterator<kel::node>> children(out.graph->children(n));
    for (int child : h.nodes[i].children) {
      ASSERT_TRUE(children->hasNext()) << h.nodes[i].name;
      EXPECT_EQ(children->next(), out.nodeOf[child]) << h.nodes[i].name;
    }
    EXPECT_FALSE(children->hasNext()) << h.nodes[i].name;
  }
}

TEST(LayOut, ALargeTreeInIndexPreOrderComesBackWithItsStructure) {
  // Large enough for its structure to be made again on several threads: nodes added in
  // pre-order, 1 to 4 children each down to depth 9, node k of a level with k % 4 + 1.
  Hierarchy t;
  std::vector<std::pair<int, int>> stack{{t.addNode("root", -1), 0}};
  while (!stack.empty() && t.size() < 50000) {
    const auto [at, depth] = stack.back();
    stack.pop_back();
    if (depth == 9)
      continue;
    const int children = t.size() % 4 + 1;
    std::vector<int> added;
    for (int c = 0; c < children; ++c)
      added.push_back(t.addNode("n" + std::to_string(t.size()), at, 1.0 + c));
    for (auto it = added.rbegin(); it != added.rend(); ++it)
      stack.emplace_back(*it, depth + 1);
  }
  // Children added in turn are not in pre-order: renumber into it.
  const std::vector<int> order = t.preOrder();
  Hierarchy renumbered;
  std::vector<int> newIndex(t.nodes.size());
  for (int i : order)
    newIndex[i] = renumbered.addNode(t.nodes[i].name, i == 0 ? -1 : newIndex[t.nodes[i].parent],
                                     t.nodes[i].size);
  ASSERT_GT(renumbered.size(), 40000);
  const LaidOutTree out = layOutOk(renumbered, LayoutOptions());
  ASSERT_EQ(out.hierarchy.size(), renumbered.size());
  EXPECT_EQ(out.nodeOf, out.graph->nodeArray());
  for (int i = 0; i < renumbered.size(); ++i) {
    const CompactNode n = out.hierarchy.nodes[static_cast<std::size_t>(i)];
    ASSERT_EQ(n.parent, renumbered.nodes[i].parent) << "node " << i;
    ASSERT_EQ(std::vector<int>(n.children.begin(), n.children.end()), renumbered.nodes[i].children)
        << "node " << i;
  }
}

TEST(LayOut, ATreeRootedOutOfTheFirstNodesReachKeepsEveryIndexOnItsOwnNode) {
  // A hierarchy that breaks its invariant and still makes a tree: the node after the first's
  // subtree lists the first as its child, so the graph's root is the last node created.
  Hierarchy t;
  t.addNode("first", -1);
  t.addNode("under first", 0, 2);
  t.addNode("above first", -1);
  t.nodes[2].children = {0};
  t.nodes[0].parent = 2;
  const LaidOutTree out = layOutOk(t, LayoutOptions());
  ASSERT_EQ(out.nodeOf.size(), 3u);
  EXPECT_EQ(out.graph->nodeArray(),
            (std::vector<kel::node>{out.nodeOf[0], out.nodeOf[1], out.nodeOf[2]}));
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<kel::Iterator<kel::node>> children(out.graph->children(out.nodeOf[i]));
    for (int child : t.nodes[i].children) {
      ASSERT_TRUE(children->hasNext()) << t.nodes[i].name;
      EXPECT_EQ(children->next(), out.nodeOf[child]) << t.nodes[i].name;
    }
    EXPECT_FALSE(children->hasNext()) << t.nodes[i].name;
  }
  // The last node created is the root: its outline is the full turn's first ring.
  EXPECT_LT(outerRadius(out, 2), outerRadius(out, 0));
}

TEST(LayOut, ANodeOutOfTheRootsReachIsRefusedAsNotATree) {
  // Hierarchies that break their invariant: a second parentless node (with a child of its
  // own), and one listed by nobody although it names a parent.
  for (bool listed : {true, false}) {
    Hierarchy t = threePlusOne(1, 1);
    const int stray = t.addNode("stray", -1);
    t.addNode("under stray", stray, 2);
    if (!listed) {
      t.nodes[stray].parent = 0; // names the root, which does not list it
      t.nodes[stray].children.clear();
      t.nodes.back().parent = -1;
    }
    LaidOutTree out;
    std::string error;
    EXPECT_FALSE(layOut(std::move(t), LayoutOptions(), out, error));
    EXPECT_EQ(error, "the SunBurst plug-in refused the tree: The graph is not a tree");
    EXPECT_FALSE(out.graph);
  }
}
