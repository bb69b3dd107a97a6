// The plug-in registry and the loader that opens plug-in libraries so that they register.
#include "PluginLister.h"

#include "ObjectFileCheck.h"
#include "Streams.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <ostream>
#include <system_error>

namespace kel {

namespace {

// Libraries opened and kept open: their factories stay registered for the life of the
// process, so they are never closed.
std::vector<void *> &openLibraries() {
  static std::vector<void *> libraries;
  return libraries;
}

// dlerror's text, on one line.
std::string loaderMessage() {
  const char *text = dlerror();
  std::string message = text ? text : "unknown loader error";
  std::replace(message.begin(), message.end(), '\n', ' ');
  return message;
}

} // namespace

PluginLister &PluginLister::instance() {
  static PluginLister lister;
  return lister;
}

void PluginLister::registerPlugin(FactoryInterface *factory) {
  if (factory == nullptr) {
    error() << "registerPlugin: null factory ignored" << std::endl;
    return;
  }
  PluginLister &lister = instance();
  std::unique_ptr<Plugin> probe(factory->createPluginObject(nullptr));
  if (!probe) {
    error() << "registerPlugin: the factory made no plug-in; not registered" << std::endl;
    return;
  }
  const std::string name = probe->name();
  if (lister.pluginExists(name)) {
    warning() << "registerPlugin: a plug-in named " << name
              << " is already registered; the new one is ignored" << std::endl;
    return;
  }
  lister.plugins_.push_back(RegisteredPlugin{name, factory, lister.currentLibrary_});
}

bool PluginLister::pluginExists(const std::string &name) const {
  return std::any_of(plugins_.begin(), plugins_.end(),
                     [&name](const RegisteredPlugin &p) { return p.name == name; });
}

std::unique_ptr<Plugin> PluginLister::createPlugin(const std::string &name,
                                                   PluginContext *context) const {
  for (const RegisteredPlugin &p : plugins_)
    if (p.name == name)
      return std::unique_ptr<Plugin>(p.factory->createPluginObject(context));
  return nullptr;
}

bool loadPluginLibrary(const std::string &path, std::string &error) {
  if (path.empty()) {
    error = "cannot load plug-in: empty path";
    return false;
  }
  // The file checked is the file loaded: a name without a slash is a file in the working
  // folder, as for any file argument, not a name for the loader's library search.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  std::string reason;
  if (!isCompleteSharedObject(file, reason)) {
    error = "cannot load plug-in " + path + ": " + reason;
    return false;
  }
  PluginLister &lister = PluginLister::instance();
  const std::size_t before = lister.registeredPlugins().size();
  lister.setCurrentLibrary(path);
  dlerror();
  void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  lister.setCurrentLibrary(std::string());
  if (handle == nullptr) {
    error = "cannot load plug-in " + path + ": " + loaderMessage();
    return false;
  }
  auto &libraries = openLibraries();
  if (std::find(libraries.begin(), libraries.end(), handle) != libraries.end()) {
    dlclose(handle); // loaded before: its factories are registered already
    return true;
  }
  if (lister.registeredPlugins().size() == before) {
    dlclose(handle);
    error = "cannot load plug-in " + path + ": it registered no new plug-in";
    return false;
  }
  libraries.push_back(handle);
  return true;
}

unsigned int loadPluginsFrom(const std::string &folder, std::vector<std::string> &errors) {
  namespace fs = std::filesystem;
  const fs::path dir = folder.empty() ? fs::path(defaultPluginFolder()) : fs::path(folder);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    errors.push_back("cannot read plug-in folder " + dir.string() + ": " + ec.message());
    return 0;
  }
  std::vector<fs::path> candidates;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.size() > 6 && file.compare(0, 3, "lib") == 0 &&
        file.compare(file.size() - 3, 3, ".so") == 0 && !it->is_directory(ec))
      candidates.push_back(it->path());
  }
  if (ec)
    errors.push_back("cannot read plug-in folder " + dir.string() + ": " + ec.message());
  std::sort(candidates.begin(), candidates.end()); // the same order on every run
  unsigned int loaded = 0;
  for (const fs::path &candidate : candidates) {
    std::string message;
    if (loadPluginLibrary(candidate.string(), message))
      ++loaded;
    else
      errors.push_back(message);
  }
  return loaded;
}

std::string defaultPluginFolder() {
  const char *overridden = std::getenv("KELVANE_PLUGIN_PATH");
  if (overridden != nullptr && *overridden != '\0')
    return overridden;
  return KEL_DEFAULT_PLUGIN_FOLDER;
}

} // namespace kel
