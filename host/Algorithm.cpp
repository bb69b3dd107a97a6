// The algorithm base: what it takes from the context it is created with.
#include "Algorithm.h"

#include "PluginContext.h"

namespace kel {

Algorithm::Algorithm(const PluginContext *context) {
  if (const auto *algorithmContext = dynamic_cast<const AlgorithmContext *>(context)) {
    graph = algorithmContext->graph;
    progress = algorithmContext->pluginProgress;
    dataSet = algorithmContext->dataSet;
  }
}

} // namespace kel
