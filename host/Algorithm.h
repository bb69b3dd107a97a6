// The base of algorithm plug-ins: a run over a graph with parameters from a data set.
#pragma once

#include "Plugin.h"
#include "TemplateAlgorithm.h"

#include <string>

namespace kel {

class Graph;
class DataSet;
class PluginProgress;

// An algorithm: check() tells whether it can run on `graph`, run() does the work.
class Algorithm : public Plugin {
public:
  // Copies graph, progress and data set from an AlgorithmContext (all null otherwise).
  explicit Algorithm(const PluginContext *context);
  std::string icon() const override { return ":/kelvane/gui/icons/32/plugin_algorithm.png"; }
  std::string category() const override { return ALGORITHM_CATEGORY; }
  // Does the work; false on failure.
  virtual bool run() = 0;
  // Whether the algorithm can run; on false `reason` says why. True by default.
  virtual bool check(std::string &reason) {
    (void)reason;
    return true;
  }

  Graph *graph = nullptr;
  PluginProgress *progress = nullptr;
  DataSet *dataSet = nullptr;
};

} // namespace kel
