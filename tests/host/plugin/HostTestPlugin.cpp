// A plug-in library for the loader's tests: registers one factory when it is loaded.
#include "host/Algorithm.h"
#include "host/PluginLister.h"

namespace {

class HostTestPlugin : public kel::Algorithm {
public:
  explicit HostTestPlugin(const kel::PluginContext *context) : Algorithm(context) {}
  std::string name() const override { return "HostTestPlugin"; }
  std::string group() const override { return "Test"; }
  std::string author() const override { return "host tests"; }
  std::string date() const override { return "01/01/2024"; }
  std::string info() const override { return "loaded by the loader tests"; }
  std::string release() const override { return "2.7"; }
  std::string kelvaneRelease() const override { return "5.3.0"; }
  bool run() override { return true; }
};

class HostTestPluginFactory : public kel::FactoryInterface {
public:
  HostTestPluginFactory() { kel::PluginLister::registerPlugin(this); }
  kel::Plugin *createPluginObject(kel::PluginContext *context) override {
    return new HostTestPlugin(context);
  }
};

HostTestPluginFactory factory;

} // namespace
