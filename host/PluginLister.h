// The registry of plug-in factories, filled by plug-in libraries when they are loaded.
#pragma once

#include "Plugin.h"

#include <memory>
#include <string>
#include <vector>

namespace kel {

class PluginContext;

// One registered factory with the name of the plug-in it creates.
struct RegisteredPlugin {
  std::string name;
  FactoryInterface *factory;
  std::string library; // path of the library that registered it; empty for built-ins
};

// Process-wide registry. Factories stay registered for the life of the process.
class PluginLister {
public:
  static PluginLister &instance();
  // Registers `factory` (not owned) under the name of a plug-in it creates with a null
  // context. Called by plug-in libraries at load. A name already registered keeps its first
  // factory; the new one is ignored with a warning.
  static void registerPlugin(FactoryInterface *factory);
  const std::vector<RegisteredPlugin> &registeredPlugins() const { return plugins_; }
  // Whether a plug-in of that name is registered.
  bool pluginExists(const std::string &name) const;
  // A new plug-in object made by the factory registered under `name`; null when none.
  std::unique_ptr<Plugin> createPlugin(const std::string &name, PluginContext *context) const;
  // The library being loaded now, recorded with the factories it registers.
  void setCurrentLibrary(const std::string &path) { currentLibrary_ = path; }

private:
  PluginLister() = default;
  std::vector<RegisteredPlugin> plugins_;
  std::string currentLibrary_;
};

// Loads a plug-in library so that its factories register. `path` names a file (one without a
// slash is in the working folder; the loader's library search is not used); a file that is not
// a complete shared object of this machine is refused before the loader maps it. On failure
// returns false and says why in `error` (one line, "cannot load plug-in <path>: <reason>"); a
// library that registers no new plug-in is a failure and is closed again. Loading a library
// that is loaded already succeeds and registers nothing twice.
bool loadPluginLibrary(const std::string &path, std::string &error);
// Loads every "lib*.so" in `folder` (the default plug-in folder when empty); returns how many
// loaded, and appends a line per failure to `errors`.
unsigned int loadPluginsFrom(const std::string &folder, std::vector<std::string> &errors);
// The folder the loader searches when given none: KELVANE_PLUGIN_PATH when it is set and
// not empty, else the folder the library was built for.
std::string defaultPluginFolder();

} // namespace kel
