// The SunBurst run (check and run, through the plug-in registry as a host calls it) on random
// trees of 10,000 and 100,000 nodes, with and without "Real surface".
#include "host/Algorithm.h"
#include "host/DataSet.h"
#include "host/Graph.h"
#include "host/PluginContext.h"
#include "host/PluginLister.h"
#include "properties/Properties.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

// A random recursive tree: node k hangs under a uniformly chosen earlier node, so depths grow
// like the logarithm of the size; leaves get sizes from 1 to 1000. Fixed seed.
struct RandomTree {
  explicit RandomTree(unsigned nodes) {
    std::mt19937 random(12345);
    std::vector<kel::node> all;
    all.reserve(nodes);
    all.push_back(graph.addNode());
    for (unsigned k = 1; k < nodes; ++k) {
      const kel::node n = graph.addNode();
      graph.addEdge(all[std::uniform_int_distribution<unsigned>(0, k - 1)(random)], n);
      all.push_back(n);
    }
    sizes = new kel::DoubleProperty(&graph);
    graph.attachProperty("viewMetric", sizes);
    std::uniform_int_distribution<int> size(1, 1000);
    for (kel::node n : all)
      if (graph.outdeg(n) == 0)
        sizes->setNodeValue(n, size(random));
  }
  kel::Graph graph;
  kel::DoubleProperty *sizes = nullptr;
};

bool loadModule(benchmark::State &state) {
  static std::string error;
  static const bool loaded = kel::loadPluginLibrary(SUNBURST_MODULE_PATH, error);
  if (!loaded)
    state.SkipWithError(error.c_str());
  return loaded;
}

void sunBurstRun(benchmark::State &state) {
  if (!loadModule(state))
    return;
  RandomTree tree(static_cast<unsigned>(state.range(0)));
  kel::DataSet parameters;
  parameters.set<kel::DoubleProperty *>("Leaf size", tree.sizes);
  parameters.set("Real surface", state.range(1) != 0);
  kel::AlgorithmContext context(&tree.graph, &parameters);
  for (auto _ : state) {
    auto plugin = kel::PluginLister::instance().createPlugin("SunBurst", &context);
    auto *algorithm = dynamic_cast<kel::Algorithm *>(plugin.get());
    std::string reason;
    if (algorithm == nullptr || !algorithm->check(reason) || !algorithm->run()) {
      state.SkipWithError("the SunBurst run failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(sunBurstRun)
    ->ArgNames({"nodes", "realSurface"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
