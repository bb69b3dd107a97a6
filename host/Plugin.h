// The base of every plug-in: metadata, parameters, dependencies; and the factory interface
// through which the host creates plug-ins.
#pragma once

#include "WithDependency.h"
#include "WithParameter.h"

#include <string>

namespace kel {

class PluginContext;

// A plug-in. The host owns instances and deletes them through the virtual destructor.
class Plugin : public WithParameter, public WithDependency {
public:
  virtual ~Plugin() = default;
  virtual std::string icon() const = 0;
  virtual std::string category() const = 0;
  virtual std::string name() const = 0;
  virtual std::string group() const = 0;
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  virtual std::string release() const = 0;
  virtual std::string kelvaneRelease() const = 0;
  // Leading number of release(), e.g. "0" for "0.1".
  virtual std::string major() const;
  // Second number of release(), e.g. "1" for "0.1".
  virtual std::string minor() const;
  virtual std::string kelvaneMajor() const;
  virtual std::string kelvaneMinor() const;
  // A stable identifier of the plug-in; 0 when it has none.
  virtual int id() const;
  // "C++" for native plug-ins.
  virtual std::string programmingLanguage() const;

private:
  std::string hostText_; // the host's own field; plug-ins never touch it
};

// Creates plug-in objects; registered with PluginLister at load time.
class FactoryInterface {
public:
  virtual ~FactoryInterface() = default;
  // A new plug-in for `context` (may be null); the caller owns it.
  virtual Plugin *createPluginObject(PluginContext *context) = 0;
};

} // namespace kel
