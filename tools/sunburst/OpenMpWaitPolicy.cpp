// Idle OpenMP threads of the command sleep instead of spinning, unless the user chose a wait
// policy: the command runs a few short parallel regions and spends most of its time on one
// thread, where spinning helpers would only burn processors that other programs could use.
// Set from the executable's pre-initialisers, which run before any library's initialisers,
// because the OpenMP runtime reads its environment when it is loaded.
#include <cstdlib>
#include <cstring>

namespace {

// Whether `environment` (the process's, as handed to pre-initialisers) sets `name`.
bool isSet(char **environment, const char *name) {
  const std::size_t length = std::strlen(name);
  for (char **entry = environment; entry != nullptr && *entry != nullptr; ++entry)
    if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
      return true;
  return false;
}

// A policy already chosen is not even rewritten: setenv may allocate, and a preloaded heap
// profiler that starts on its first malloc takes the environment's lock, which setenv holds.
void passiveWaitUnlessChosen(int, char **, char **environment) {
  if (!isSet(environment, "OMP_WAIT_POLICY"))
    ::setenv("OMP_WAIT_POLICY", "passive", 0);
}

} // namespace

// Only an executable's pre-initialisers run this early; a shared library may not have them.
__attribute__((section(".preinit_array"),
               used)) static void (*const preinitWaitPolicy)(int, char **,
                                                             char **) = passiveWaitUnlessChosen;
