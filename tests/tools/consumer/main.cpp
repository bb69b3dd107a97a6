// Loads the installed plug-ins the way a host does, lays a three-node tree out with SunBurst
// and runs the project's own plug-in; exits non-zero with a message on any failure.
#include <host/Algorithm.h>
#include <host/DataSet.h>
#include <host/Graph.h>
#include <host/PluginContext.h>
#include <host/PluginLister.h>
#include <host/VectorProperties.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

int fail(const std::string &why) {
  std::cerr << "consumer: " << why << std::endl;
  return 1;
}

// Creates the algorithm `name` for the context and runs check and run.
bool runAlgorithm(const std::string &name, kel::AlgorithmContext &context, std::string &error) {
  std::unique_ptr<kel::Plugin> plugin = kel::PluginLister::instance().createPlugin(name, &context);
  auto *algorithm = dynamic_cast<kel::Algorithm *>(plugin.get());
  if (algorithm == nullptr) {
    error = "no algorithm named " + name;
    return false;
  }
  if (!algorithm->check(error))
    return false;
  if (!algorithm->run()) {
    error = name + " failed";
    return false;
  }
  return true;
}

} // namespace

int main() {
  std::vector<std::string> errors;
  const unsigned loaded = kel::loadPluginsFrom(KELVANE_PLUGIN_DIR, errors);
  for (const auto &e : errors)
    std::cerr << e << '\n';
  if (loaded == 0 || !kel::PluginLister::instance().pluginExists("SunBurst"))
    return fail(std::string("SunBurst not found in ") + KELVANE_PLUGIN_DIR);
  std::string error;
  if (!kel::loadPluginLibrary(CONSUMER_PLUGIN_PATH, error))
    return fail(error);

  kel::Graph graph;
  const kel::node root = graph.addNode();
  const kel::node left = graph.addNode();
  const kel::node right = graph.addNode();
  graph.addEdge(root, left);
  graph.addEdge(root, right);

  kel::DataSet parameters;
  parameters.set("Real surface", false);
  kel::AlgorithmContext context(&graph, &parameters);
  if (!runAlgorithm("SunBurst", context, error))
    return fail(error);

  auto *polygons =
      dynamic_cast<kel::CoordVectorProperty *>(graph.findProperty("viewPolygonCoords"));
  if (polygons == nullptr)
    return fail("no viewPolygonCoords after the run");
  const std::size_t rootPoints = polygons->nodeValue(root).size();
  const std::size_t leftPoints = polygons->nodeValue(left).size();
  // The root's ring is a full turn (2 x 54 points), each child half of the next ring.
  if (rootPoints != 108 || leftPoints < 8)
    return fail("unexpected outlines: root " + std::to_string(rootPoints) + " points, child " +
                std::to_string(leftPoints));

  if (!runAlgorithm("Leaf count", context, error))
    return fail(error);
  int leaves = 0;
  if (!parameters.get("leaves", leaves) || leaves != 2)
    return fail("Leaf count gave " + std::to_string(leaves));

  std::cout << "root outline " << rootPoints << " points, child " << leftPoints << " points, "
            << leaves << " leaves" << std::endl;
  return 0;
}
