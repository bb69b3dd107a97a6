// demo: loads the SunBurst plug-in module through the host's loader, builds a small embedded
// tree of named nodes with leaf sizes, runs SunBurst through the plug-in registry and prints one
// line per node: its name, angle range, ring radii and outline point count.
//
// Usage: demo [module path]   (default: the module of this build tree)
#include "host/Algorithm.h"
#include "host/DataSet.h"
#include "host/Graph.h"
#include "host/PluginContext.h"
#include "host/PluginLister.h"
#include "properties/Properties.h"
#include "properties/VectorProperties.h"
#include "sunburst/SunBurstResults.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.141592653589793;

// One node of the embedded tree: its name, its parent's index (-1 for the root) and, for a leaf,
// its size.
struct TreeEntry {
  const char *name;
  int parent;
  double size;
};

const TreeEntry DEFAULT_TREE[] = {
    {"project", -1, 0}, {"src", 0, 0},   {"core", 1, 40}, {"ui", 1, 25},    {"util", 1, 10},
    {"docs", 0, 0},     {"guide", 5, 8}, {"api", 5, 12},  {"tests", 0, 20}, {"README", 0, 2},
};

double degrees(double radians) {
  return radians * 180.0 / PI;
}
// Angle and radius of a stored point, read in double.
double angleOf(const kel::Coord &p) {
  return std::atan2(double(p.y()), double(p.x()));
}
double radiusOf(const kel::Coord &p) {
  return std::hypot(double(p.x()), double(p.y()));
}

// Prints n and, indented, its subtree in child order.
void printSubtree(const kel::Graph &graph, kel::node n, unsigned int depth,
                  const kel::StringProperty &names, const kel::CoordVectorProperty &polygons) {
  const std::vector<kel::Coord> &outline = polygons.nodeValue(n);
  const std::string indent(2 * depth, ' ');
  const int nameWidth = depth < 6 ? 14 - 2 * static_cast<int>(depth) : 2; // keeps columns aligned
  if (outline.empty()) {
    std::printf("%s%-*s no outline\n", indent.c_str(), nameWidth, names.nodeValue(n).c_str());
  } else {
    // The first inner point lies at the start angle, the first outer point at the end angle.
    const kel::Coord &first = outline.front();
    const kel::Coord &outerFirst = outline[outline.size() / 2];
    double start = degrees(angleOf(first));
    double span = std::fmod(degrees(angleOf(outerFirst)) - start + 720.0, 360.0);
    if (span < 1e-6 && outline.size() > 8)
      span = 360.0; // a full turn meets itself
    if (start < -90.0 - 1e-6)
      start += 360.0; // angles counted from the root's start, straight down (-90 degrees)
    std::printf("%s%-*s angles %7.2f .. %7.2f deg  radii %7.3f .. %7.3f  %3zu points\n",
                indent.c_str(), nameWidth, names.nodeValue(n).c_str(), start, start + span,
                radiusOf(first), radiusOf(outerFirst), outline.size());
  }
  std::unique_ptr<kel::Iterator<kel::node>> children(graph.children(n));
  while (children->hasNext())
    printSubtree(graph, children->next(), depth + 1, names, polygons);
}

} // namespace

int main(int argc, char **argv) {
  const std::string modulePath = argc > 1 ? argv[1] : SUNBURST_DEMO_MODULE_PATH;
  std::string error;
  if (!kel::loadPluginLibrary(modulePath, error)) {
    std::cerr << "demo: " << error << std::endl;
    return 1;
  }

  kel::Graph graph("demo");
  auto *names =
      graph.attachProperty("viewLabel", std::make_unique<kel::StringProperty>(&graph, "viewLabel"));
  auto *sizes = graph.attachProperty("size", std::make_unique<kel::DoubleProperty>(&graph, "size"));
  std::vector<kel::node> nodes;
  for (const TreeEntry &entry : DEFAULT_TREE) {
    const kel::node n = graph.addNode();
    if (entry.parent >= 0)
      graph.addEdge(nodes[static_cast<std::size_t>(entry.parent)], n);
    names->setNodeValue(n, entry.name);
    sizes->setNodeValue(n, entry.size);
    nodes.push_back(n);
  }

  kel::DataSet parameters;
  parameters.set("Leaf size", sizes);
  parameters.set("Real surface", true);
  kel::AlgorithmContext context(&graph, &parameters);
  std::unique_ptr<kel::Plugin> plugin =
      kel::PluginLister::instance().createPlugin("SunBurst", &context);
  auto *algorithm = dynamic_cast<kel::Algorithm *>(plugin.get());
  if (algorithm == nullptr) {
    std::cerr << "demo: " << modulePath << " registered no SunBurst algorithm" << std::endl;
    return 1;
  }
  std::string reason;
  if (!algorithm->check(reason) || !algorithm->run()) {
    std::cerr << "demo: SunBurst failed" << (reason.empty() ? "" : ": " + reason) << std::endl;
    return 1;
  }

  auto *polygons = dynamic_cast<kel::CoordVectorProperty *>(graph.findProperty(POLYGON_PROPERTY));
  if (polygons == nullptr) {
    std::cerr << "demo: SunBurst wrote no outlines" << std::endl;
    return 1;
  }
  printSubtree(graph, nodes.front(), 0, *names, *polygons);
  return 0;
}
