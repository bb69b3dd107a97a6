// A plug-in written outside libsunburst: an algorithm that counts the graph's leaves and
// stores the count in its data set under "leaves".
#include <host/Algorithm.h>
#include <host/DataSet.h>
#include <host/Graph.h>
#include <host/PluginContext.h>
#include <host/PluginLister.h>

#include <memory>

namespace {

class LeafCount : public kel::Algorithm {
public:
  explicit LeafCount(const kel::PluginContext *context) : Algorithm(context) {}
  std::string name() const override { return "Leaf count"; }
  std::string group() const override { return "Tree"; }
  std::string author() const override { return "consumer"; }
  std::string date() const override { return "2026"; }
  std::string info() const override { return "Counts the nodes without children."; }
  std::string release() const override { return "1.0"; }
  std::string kelvaneRelease() const override { return "0.1"; }
  bool run() override {
    // The run needs both the graph to count in and the data set to answer through; without either
    // it reports failure.
    if (graph == nullptr || dataSet == nullptr)
      return false;
    int leaves = 0;
    for (kel::node n : graph->nodeArray())
      if (graph->outdeg(n) == 0)
        ++leaves;
    // Stored as an int, the type the host program reads it back as. For its tree of a root with
    // two children the value is 2.
    dataSet->set("leaves", leaves);
    return true;
  }
};

class LeafCountFactory : public kel::FactoryInterface {
public:
  // Registration is a side effect of construction, so making the object is all it takes to
  // announce the plug-in.
  LeafCountFactory() { kel::PluginLister::registerPlugin(this); }
  kel::Plugin *createPluginObject(kel::PluginContext *context) override {
    return new LeafCount(context);
  }
};

// Constructed while the shared library is being loaded, which registers the algorithm before the
// loading call returns. Nothing refers to it by name.
LeafCountFactory factory;

} // namespace
