// The factory through which the host creates SunBurst objects. Its one instance lives in the
// plug-in module, exported as SunBurstFactoryInitializer, and registers itself when the module
// is loaded.
#pragma once

#include "host/Plugin.h"

// Creates SunBurst instances; the host owns each one it is given.
class SunBurstFactory : public kel::FactoryInterface {
public:
  // Hands this factory to kel::PluginLister::registerPlugin; never unregistered.
  SunBurstFactory();
  // A new SunBurst for `context` (may be null).
  kel::Plugin *createPluginObject(kel::PluginContext *context) override;
};

// The module's factory, under the undecorated symbol name "SunBurstFactoryInitializer".
extern "C" [[gnu::visibility("default")]] SunBurstFactory SunBurstFactoryInitializer;
