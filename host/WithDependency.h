// The other plug-ins a plug-in relies on, by name and release.
#pragma once

#include <list>
#include <string>

namespace kel {

// One dependency: the plug-in depended on and its release.
struct Dependency {
  std::string pluginName;
  std::string pluginRelease;
};

// Base that holds a plug-in's dependency list, in declaration order.
class WithDependency {
public:
  // Appends a dependency; no duplicate check.
  void addDependency(const char *name, const char *release) {
    dependencies.push_back(Dependency{name, release});
  }
  const std::list<Dependency> &getDependencies() const { return dependencies; }

protected:
  std::list<Dependency> dependencies;
};

} // namespace kel
