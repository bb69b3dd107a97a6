// What the host hands a plug-in when it creates one: the graph, parameters and progress.
#pragma once

namespace kel {

class Graph;
class DataSet;
class PluginProgress;

// Base of every plug-in context.
class PluginContext {
public:
  virtual ~PluginContext() = default;
};

// The context of an algorithm run. Pointers are not owned and may be null.
class AlgorithmContext : public PluginContext {
public:
  AlgorithmContext(Graph *g = nullptr, DataSet *d = nullptr, PluginProgress *p = nullptr)
      : graph(g), dataSet(d), pluginProgress(p) {}
  Graph *graph;
  DataSet *dataSet;
  PluginProgress *pluginProgress;
};

// Receives progress reports of a running plug-in.
class PluginProgress {
public:
  virtual ~PluginProgress() = default;
  // Reports `step` of `maxStep`; returns false when the user asked to stop.
  virtual bool progress(int step, int maxStep) {
    (void)step;
    (void)maxStep;
    return true;
  }
};

} // namespace kel
