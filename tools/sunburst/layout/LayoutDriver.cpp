// The layout driver: the only part of the command that talks to the host layer and the plug-in.
#include "layout/LayoutDriver.h"

#include "FreePages.h"
#include "layout/HostMessages.h"

#include "host/Algorithm.h"
#include "host/DataSet.h"
#include "host/PluginContext.h"
#include "host/PluginLister.h"
#include "properties/Properties.h"
#include "properties/VectorProperties.h"
#include "sunburst/SunBurstResults.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace sunburst_cli {

namespace {

const char *const PLUGIN_NAME = "SunBurst";
// Nodes a worker thread takes at a time when a hierarchy's structure is made again.
constexpr long RESTORE_RANGE = 16384;

#ifdef SUNBURST_MODULE_FILE_NAME
const char *const MODULE_FILE_NAME = SUNBURST_MODULE_FILE_NAME;
#else
const char *const MODULE_FILE_NAME = "libsunburst.so";
#endif

// The folder of the running executable; empty when it cannot be told.
std::filesystem::path executableFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return {};
  return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path();
}

// Where the module may be, most specific first.
std::vector<std::string> moduleCandidates() {
  std::vector<std::string> candidates;
#ifdef SUNBURST_PLUGINS_FROM_BIN
  const std::filesystem::path here = executableFolder();
  if (!here.empty())
    candidates.push_back((here / SUNBURST_PLUGINS_FROM_BIN / MODULE_FILE_NAME).lexically_normal());
#endif
#ifdef SUNBURST_BUILD_MODULE_PATH
  candidates.push_back(SUNBURST_BUILD_MODULE_PATH);
#endif
  candidates.push_back(
      (std::filesystem::path(kel::defaultPluginFolder()) / MODULE_FILE_NAME).string());
  return candidates;
}

// Every index once: the pre-order first, then, in index order, nodes that a hierarchy breaking
// its invariant leaves out of the root's reach, so that the graph holds them too and the
// plug-in refuses it as not a tree.
std::vector<int> graphOrder(const Hierarchy &hierarchy, const std::vector<int> &preOrder) {
  std::vector<int> order;
  order.reserve(hierarchy.nodes.size());
  std::vector<char> placed(hierarchy.nodes.size(), 0);
  for (int i : preOrder)
    if (!placed[i]) {
      placed[i] = 1;
      order.push_back(i);
    }
  for (int i = 0; i < hierarchy.size(); ++i)
    if (!placed[i])
      order.push_back(i);
  return order;
}

} // namespace

bool ensureSunBurstPlugin(const std::string &pluginPath, std::string &error) {
  error.clear();
  kel::PluginLister &lister = kel::PluginLister::instance();
  if (!pluginPath.empty()) {
    if (!lister.pluginExists(PLUGIN_NAME) && !kel::loadPluginLibrary(pluginPath, error))
      return false;
  } else if (!lister.pluginExists(PLUGIN_NAME)) {
    std::string tried;
    for (const std::string &candidate : moduleCandidates()) {
      std::error_code ec;
      if (!std::filesystem::exists(candidate, ec)) {
        tried += (tried.empty() ? "" : ", ") + candidate;
        continue;
      }
      if (!kel::loadPluginLibrary(candidate, error))
        return false;
      break;
    }
    if (!lister.pluginExists(PLUGIN_NAME) && error.empty()) {
      error = std::string("cannot find the ") + PLUGIN_NAME + " plug-in module (looked for " +
              tried + "); name it with --plugin PATH";
      return false;
    }
  }
  if (!lister.pluginExists(PLUGIN_NAME)) {
    error = "the plug-in module " + pluginPath + " provides no " + PLUGIN_NAME + " algorithm";
    return false;
  }
  return true;
}

GraphForLayout buildGraph(const Hierarchy &hierarchy) {
  // Nodes are numbered in the pre-order in which the plug-in places them, so that its writes
  // fill every value store from one end (no switch to hashing and back) and the graph's
  // arrays are read in memory order. The edges follow the same order. Hierarchy indices jump
  // about in that order, so one pass reads each hierarchy node, fetching a few ahead.
  GraphForLayout built;
  built.graph = std::make_unique<kel::Graph>("sunburst");
  kel::Graph &graph = *built.graph;
  const int count = hierarchy.size();
  const std::vector<int> preOrder = hierarchy.preOrder();
  built.subtreeSizes = hierarchy.subtreeSizes(preOrder);
  const std::vector<int> order = graphOrder(hierarchy, preOrder);
  // The nodes in pre-order, the order in which they are created.
  const std::vector<kel::node> created = graph.addNodes(static_cast<unsigned int>(count));
  built.nodeOf.resize(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k)
    built.nodeOf[order[k]] = created[k];

  // The edges and the sizes in pre-order, then added and stored each in one pass. A tree has
  // an edge fewer than nodes; a hierarchy that is not one is refused later anyway.
  std::vector<std::pair<kel::node, kel::node>> edges;
  edges.reserve(static_cast<std::size_t>(count - 1));
  std::vector<double> sizes(static_cast<std::size_t>(count));
  const std::vector<double> &sums = built.subtreeSizes;
  constexpr int FETCH_AHEAD = 16;
  for (int k = 0; k < count; ++k) {
    if (k + FETCH_AHEAD < count) {
      __builtin_prefetch(&hierarchy.nodes[order[k + FETCH_AHEAD]]);
      __builtin_prefetch(&sums[order[k + FETCH_AHEAD]]);
    }
    const int i = order[k];
    for (int child : hierarchy.nodes[i].children)
      edges.emplace_back(created[k], built.nodeOf[child]);
    sizes[k] = sums[i];
  }
  graph.addEdges(edges);
  std::vector<std::pair<kel::node, kel::node>>().swap(edges);
  built.metric = graph.attachProperty(
      METRIC_PROPERTY, std::make_unique<kel::DoubleProperty>(&graph, METRIC_PROPERTY));
  built.metric->setNodeValues(created, sizes);
  return built;
}

void labelGraph(LaidOutTree &tree) {
  kel::Graph &graph = *tree.graph;
  const CompactHierarchy &hierarchy = tree.hierarchy;
  auto *labels = graph.attachProperty(
      LABEL_PROPERTY, std::make_unique<kel::StringProperty>(&graph, LABEL_PROPERTY));
  // Written in creation order, so that the label store fills from one end.
  const std::vector<kel::node> &created = graph.nodeArray();
  std::vector<int> order(created.size());
  for (std::size_t i = 0; i < tree.nodeOf.size(); ++i)
    order[graph.nodePosition(tree.nodeOf[i])] = static_cast<int>(i);
  for (std::size_t k = 0; k < order.size(); ++k)
    labels->setNodeValue(created[k], std::string(hierarchy.nodes[order[k]].name));
}

namespace {

// Creates "SunBurst" for `graph` and checks and runs it with the two parameters; the leaf
// sizes come from `leafSizes`, or leaves are counted when it is null. False with a one-line
// reason when the plug-in refuses or fails, ended by what `messages` captured meanwhile.
bool runPlugin(kel::Graph &graph, kel::DoubleProperty *leafSizes, bool realSurface,
               const HostMessages &messages, std::string &error) {
  kel::DataSet parameters;
  if (leafSizes != nullptr)
    parameters.set<kel::DoubleProperty *>("Leaf size", leafSizes);
  parameters.set<bool>("Real surface", realSurface);
  kel::AlgorithmContext context(&graph, &parameters, nullptr);
  std::unique_ptr<kel::Plugin> plugin =
      kel::PluginLister::instance().createPlugin(PLUGIN_NAME, &context);
  auto *algorithm = dynamic_cast<kel::Algorithm *>(plugin.get());
  if (algorithm == nullptr) {
    error = std::string("the ") + PLUGIN_NAME + " plug-in is not an algorithm" + messages.reason();
    return false;
  }
  std::string reason;
  if (!algorithm->check(reason)) {
    error = std::string("the ") + PLUGIN_NAME + " plug-in refused the tree: " + reason;
    return false;
  }
  if (!algorithm->run()) {
    error = std::string("the ") + PLUGIN_NAME + " plug-in failed to lay the tree out" +
            messages.reason();
    return false;
  }
  return true;
}

template <class T> T *resultProperty(kel::Graph &graph, const char *name, std::string &error) {
  T *property = dynamic_cast<T *>(graph.findProperty(name));
  if (property == nullptr && error.empty())
    error = std::string("the ") + PLUGIN_NAME + " plug-in wrote no property '" + name + "'";
  return property;
}

// Points `tree` at the six result properties of its graph. False with a one-line reason
// naming the first one that is missing or of another kind.
bool collectResults(LaidOutTree &tree, std::string &error) {
  kel::Graph &graph = *tree.graph;
  error.clear();
  tree.polygons = resultProperty<kel::CoordVectorProperty>(graph, POLYGON_PROPERTY, error);
  tree.labelPaths = resultProperty<kel::CoordVectorProperty>(graph, LABEL_PATH_PROPERTY, error);
  tree.labelSizes = resultProperty<kel::DoubleVectorProperty>(graph, LABEL_SIZES_PROPERTY, error);
  tree.layout = resultProperty<kel::LayoutProperty>(graph, LAYOUT_PROPERTY, error);
  tree.sizes = resultProperty<kel::SizeProperty>(graph, SIZE_PROPERTY, error);
  tree.shapes = resultProperty<kel::IntegerProperty>(graph, SHAPE_PROPERTY, error);
  return error.empty();
}

} // namespace

bool LaidOutTree::isLaidOut() const {
  return !hierarchy.nodes.empty() && polygons != nullptr && labelPaths != nullptr &&
         labelSizes != nullptr && layout != nullptr && sizes != nullptr && shapes != nullptr &&
         nodeOf.size() == hierarchy.nodes.size();
}

bool layOut(Hierarchy hierarchy, const LayoutOptions &options, LaidOutTree &out,
            std::string &error) {
  out = LaidOutTree{};
  if (hierarchy.empty()) {
    error = "the hierarchy has no nodes";
    return false;
  }
  HostMessages messages;
  if (!ensureSunBurstPlugin(options.pluginPath, error)) {
    error += messages.reason();
    return false;
  }
  GraphForLayout built = buildGraph(hierarchy);
  // The graph has what it needs of the tree; the stages after the layout read it in compact
  // form, which is made before the plug-in's run, the moment when the most is held. The
  // subtree sizes wait in the graph's metric meanwhile. So do the parents and the child lists
  // when the graph can tell them again: the hierarchy is then in index pre-order, and the
  // index map is the graph's node array, which it need not hold either.
  CompactHierarchy compact(std::move(hierarchy));
  std::vector<double>().swap(built.subtreeSizes);
  const bool inIndexOrder = compact.setStructureAside();
  if (inIndexOrder)
    std::vector<kel::node>().swap(built.nodeOf);
  if (!runPlugin(*built.graph, options.useLeafSize ? built.metric : nullptr, options.realSurface,
                 messages, error))
    return false;
  LaidOutTree result;
  result.graph = std::move(built.graph);
  if (!collectResults(result, error))
    return false;
  result.hierarchy = std::move(compact);
  result.notes = messages.lines();
  if (options.pictureOnly)
    keepPictureResults(result);
  // The graph's node at position i is node i of a hierarchy whose structure was set aside; the
  // nodes are read on the worker threads, a range of them each.
  const kel::Graph &graph = *result.graph;
  result.hierarchy.restoreStructure(
      [&graph](std::size_t i) { return graph.childCount(graph.nodeArray()[i]); },
      [&graph](std::size_t i, const auto &add) {
        graph.forEachChild(graph.nodeArray()[i], [&](kel::node child) {
          add(static_cast<int>(graph.nodePosition(child)));
        });
      },
      [](std::size_t count, const auto &fill) {
        const long nodes = static_cast<long>(count);
#pragma omp parallel for schedule(static, 1) if (nodes >= 2 * RESTORE_RANGE)
        for (long begin = 0; begin < nodes; begin += RESTORE_RANGE)
          fill(static_cast<std::size_t>(begin),
               static_cast<std::size_t>(std::min(nodes, begin + RESTORE_RANGE)));
      });
  result.nodeOf = inIndexOrder ? graph.nodeArray() : std::move(built.nodeOf);
  // The plug-in's scratch and the results dropped are free again but still in the process, in
  // holes between the results kept (the structure and the index map above took some of them);
  // the pages they held go back to the system before the subtree sizes, the labels and the
  // picture take new ones. The labels come only now: the plug-in never reads them, and the run
  // is the moment when the most is held.
  giveBackFreePages(result.nodeOf.size());
  result.subtreeSizes.resize(result.nodeOf.size());
  for (std::size_t i = 0; i < result.nodeOf.size(); ++i)
    result.subtreeSizes[i] = built.metric->nodeValue(result.nodeOf[i]);
  if (options.pictureOnly)
    result.graph->deleteLocalProperty(METRIC_PROPERTY);
  else if (options.labels)
    labelGraph(result);
  out = std::move(result);
  return true;
}

void keepPictureResults(LaidOutTree &tree) {
  kel::Graph &graph = *tree.graph;
  for (const char *name :
       {LABEL_SIZES_PROPERTY, LAYOUT_PROPERTY, SIZE_PROPERTY, SHAPE_PROPERTY, LABEL_PROPERTY})
    graph.deleteLocalProperty(name);
  tree.labelSizes = nullptr;
  tree.layout = nullptr;
  tree.sizes = nullptr;
  tree.shapes = nullptr;
}

void freeGraph(LaidOutTree &tree) {
  tree.graph.reset();
  tree.polygons = tree.labelPaths = nullptr;
  tree.labelSizes = nullptr;
  tree.layout = nullptr;
  tree.sizes = nullptr;
  tree.shapes = nullptr;
  std::vector<kel::node>().swap(tree.nodeOf);
}

} // namespace sunburst_cli
