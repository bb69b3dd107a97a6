// The SunBurst algorithm: declaration of its parameters, the tree check, the run that weighs
// the subtrees, and the pre-order placement of the sectors.
#include "sunburst/SunBurst.h"

#include "host/DataSet.h"
#include "host/Graph.h"
#include "host/ParallelTools.h"
#include "properties/Properties.h"
#include "host/Streams.h"
#include "host/TreeTest.h"
#include "properties/VectorProperties.h"
#include "sunburst/PropertyLookup.h"
#include "sunburst/SectorGeometry.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double MIN_LEAF_WEIGHT = 0.00001;
constexpr double ROOT_START_ANGLE = -1.5707963267948966;
constexpr double ROOT_END_ANGLE = 4.71238898038469;
constexpr double ROOT_INNER_RADIUS = 5.0;
constexpr int COMPLEX_POLYGON_SHAPE = 50;

const char *const NOT_A_TREE = "The graph is not a tree";
const char *const POLYGONS = "viewPolygonCoords";
const char *const LABEL_PATHS = "viewLabelPaths";
const char *const LABEL_SIZES = "viewLabelPathsSize";
const char *const LAYOUT = "viewLayout";
const char *const SHAPE = "viewShape";
const char *const SIZE = "viewSize";

// The first of the six result names that is held by a property of another type than the one
// written into it; null when every one is free or usable.
const char *misTypedResultName(const kel::Graph &graph) {
  if (!propertyNameUsable<kel::CoordVectorProperty>(graph, POLYGONS, false))
    return POLYGONS;
  if (!propertyNameUsable<kel::CoordVectorProperty>(graph, LABEL_PATHS, true))
    return LABEL_PATHS;
  if (!propertyNameUsable<kel::DoubleVectorProperty>(graph, LABEL_SIZES, true))
    return LABEL_SIZES;
  if (!propertyNameUsable<kel::LayoutProperty>(graph, LAYOUT, false))
    return LAYOUT;
  if (!propertyNameUsable<kel::IntegerProperty>(graph, SHAPE, false))
    return SHAPE;
  if (!propertyNameUsable<kel::SizeProperty>(graph, SIZE, false))
    return SIZE;
  return nullptr;
}

// Says on kel::error() why the weights cannot be used: a leaf whose size is not a finite
// number, or else a sum that overflowed.
void reportNonFiniteWeights(const kel::Graph &graph,
                            const kel::NodeStaticProperty<double> &weights) {
  for (kel::node n : graph.nodeArray())
    if (graph.childCount(n) == 0 && !std::isfinite(weights[n])) {
      kel::error() << "SunBurst: the leaf size of node " << n.id << " is " << weights[n]
                   << ", not a finite number" << std::endl;
      return;
    }
  kel::error() << "SunBurst: the leaf sizes sum to more than the largest double" << std::endl;
}

// The span and ring of a node waiting to be placed.
struct PendingSector {
  kel::node n;
  double startAngle;
  double endAngle;
  double innerRadius;
  double radiusIncr;
};

} // namespace

const std::string &leafSizeHelp() {
  static const std::string help =
      "<!DOCTYPE html><html><head><style type=\"text/css\">"
      ".body { font-family: \"Segoe UI\", Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", "
      "\"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", sans-serif; }"
      "    .paramtable { width: 100%; border: 0px; "
      "border-bottom: 1px solid #C9C9C9; padding: 5px; }"
      "    .help { font-style: italic; font-size: 90%; }"
      "    .b { padding-left: 5px; }"
      "</style></head><body>"
      "<table border=\"0\" class=\"paramtable\">"
      "<tr><td><b>type</b><td class=\"b\">DoubleProperty</td></tr>"
      "<tr><td><b>default</b><td class=\"b\">none</td></tr>"
      "</table>"
      "<p class=\"help\">Input size of tree leaves.</p>"
      "</body></html>";
  return help;
}

SunBurst::SunBurst(const kel::PluginContext *context) : kel::Algorithm(context) {
  parameters.add<kel::DoubleProperty>("Leaf size", leafSizeHelp(), "none", false, kel::IN_PARAM,
                                      "");
  parameters.add<bool>("Real surface", "", "true", false, kel::IN_PARAM, "");
  addDependency("2D - Complex Polygon", "1.0");
}

bool SunBurst::check(std::string &reason) {
  reason.clear();
  if (kel::TreeTest::isTree(graph))
    return true;
  reason = NOT_A_TREE;
  return false;
}

bool SunBurst::run() {
  if (!kel::TreeTest::isTree(graph)) {
    std::cout << NOT_A_TREE << std::endl;
    return false;
  }
  // Refused before anything is written, so a refusal leaves the graph as it was.
  if (const char *name = misTypedResultName(*graph)) {
    kel::error() << "SunBurst: property \"" << name << "\" holds values of type \""
                 << graph->findProperty(name)->getTypename()
                 << "\", not the type SunBurst writes there; nothing was laid out" << std::endl;
    return false;
  }

  kel::DoubleProperty *leafSize = nullptr;
  bool realSurface = true;
  if (dataSet != nullptr) {
    dataSet->get("Leaf size", leafSize);
    dataSet->get("Real surface", realSurface);
  }

  kel::NodeStaticProperty<double> weights(graph);
  if (leafSize != nullptr) {
    const kel::DoubleProperty &sizes = *leafSize;
    KEL_PARALLEL_MAP_VECTOR_AND_INDICES(
        graph->nodeArray(),
        [&](const kel::node &n, unsigned int i) { weights[i] = sizes.nodeValue(n); });
  } else {
    KEL_PARALLEL_MAP_INDICES(graph->nodeCount(),
                             [&](unsigned int i) { weights[i] = MIN_LEAF_WEIGHT; });
  }

  const kel::node root = graph->sourceNode();
  updateSize(root, weights);
  if (!std::isfinite(weights[root])) {
    reportNonFiniteWeights(*graph, weights);
    return false;
  }

  kel::CoordVectorProperty *polygons = localProperty<kel::CoordVectorProperty>(*graph, POLYGONS);
  layout(root, ROOT_START_ANGLE, ROOT_END_ANGLE, ROOT_INNER_RADIUS, DEFAULT_RADIUS_INCR,
         realSurface, weights, polygons);

  kel::LayoutProperty *positions = localProperty<kel::LayoutProperty>(*graph, LAYOUT);
  positions->setAllEdgeValue(std::vector<kel::Coord>());
  kel::IntegerProperty *shapes = localProperty<kel::IntegerProperty>(*graph, SHAPE);
  kel::SizeProperty *extents = localProperty<kel::SizeProperty>(*graph, SIZE);

  std::unique_ptr<kel::Iterator<kel::node>> nodes(graph->allNodes());
  while (nodes->hasNext()) {
    const kel::node n = nodes->next();
    const std::vector<kel::Coord> &outline = polygons->nodeValue(n);
    kel::Coord low = outline.front();
    kel::Coord high = outline.front();
    for (const kel::Coord &p : outline)
      for (std::size_t axis = 0; axis < 3; ++axis) {
        if (p[axis] < low[axis])
          low[axis] = p[axis];
        if (p[axis] > high[axis])
          high[axis] = p[axis];
      }
    positions->setNodeValue(n, (low + high) * 0.5f);
    extents->setNodeValue(n, kel::Size(high.x() - low.x(), high.y() - low.y(), 1.0f));
    shapes->setNodeValue(n, COMPLEX_POLYGON_SHAPE);
  }
  return true;
}

void SunBurst::updateSize(kel::node n, kel::NodeStaticProperty<double> &weights) {
  // One frame per inner node on the current path: its remaining children and the sum so far.
  struct Frame {
    kel::node n;
    std::unique_ptr<kel::Iterator<kel::node>> children;
    double sum;
  };
  auto finishLeaf = [&](kel::node leaf) {
    if (weights[leaf] < MIN_LEAF_WEIGHT)
      weights[leaf] = MIN_LEAF_WEIGHT;
  };
  if (graph->childCount(n) == 0) {
    finishLeaf(n);
    return;
  }
  std::vector<Frame> path;
  path.push_back(Frame{n, std::unique_ptr<kel::Iterator<kel::node>>(graph->children(n)), 0.0});
  while (!path.empty()) {
    Frame &top = path.back();
    if (top.children->hasNext()) {
      const kel::node c = top.children->next();
      if (graph->childCount(c) == 0) {
        finishLeaf(c);
        top.sum = top.sum + weights[c];
      } else {
        path.push_back(
            Frame{c, std::unique_ptr<kel::Iterator<kel::node>>(graph->children(c)), 0.0});
      }
      continue;
    }
    const kel::node done = top.n;
    weights[done] = top.sum;
    path.pop_back();
    if (!path.empty())
      path.back().sum = path.back().sum + weights[done];
  }
}

void SunBurst::layout(kel::node n, double startAngle, double endAngle, double innerRadius,
                      double radiusIncr, bool realSurface, kel::NodeStaticProperty<double> &weights,
                      kel::CoordVectorProperty *polygons) {
  // The two label properties are looked up by name at every node; the names are made once.
  const std::string labelPathsName(LABEL_PATHS);
  const std::string labelSizesName(LABEL_SIZES);
  std::vector<PendingSector> pending{{n, startAngle, endAngle, innerRadius, radiusIncr}};
  std::vector<PendingSector> children;
  while (!pending.empty()) {
    const PendingSector s = pending.back();
    pending.pop_back();

    if (polygons != nullptr)
      polygons->setNodeValue(s.n,
                             sectorOutline(s.startAngle, s.endAngle, s.innerRadius, s.radiusIncr));
    const LabelPath label = sectorLabel(s.startAngle, s.endAngle, s.innerRadius, s.radiusIncr);
    kel::CoordVectorProperty *paths =
        sharedProperty<kel::CoordVectorProperty>(*graph, labelPathsName);
    kel::DoubleVectorProperty *sizes =
        sharedProperty<kel::DoubleVectorProperty>(*graph, labelSizesName);
    if (paths != nullptr)
      paths->setNodeValue(s.n, label.points);
    if (sizes != nullptr)
      sizes->setNodeValue(s.n, label.sizes);

    const double anglePerWeight = (s.endAngle - s.startAngle) / weights[s.n];
    const double nextInnerRadius = s.innerRadius + s.radiusIncr + radiusSpace;
    const double nextIncr =
        nextRingThickness(s.innerRadius, s.radiusIncr, nextInnerRadius, realSurface);
    // The children's ranges are summed in iteration order, then stacked in reverse so that they
    // are placed in that order: pre-order, as a recursive walk would place them.
    children.clear();
    double angle = s.startAngle;
    std::unique_ptr<kel::Iterator<kel::node>> it(graph->children(s.n));
    while (it->hasNext()) {
      const kel::node c = it->next();
      const double share = weights[c] * anglePerWeight;
      children.push_back(PendingSector{c, angle, share + angle, nextInnerRadius, nextIncr});
      angle = angle + share;
    }
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}
