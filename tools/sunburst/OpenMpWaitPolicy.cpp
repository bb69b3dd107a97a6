// Idle OpenMP threads of the command sleep instead of spinning, unless the user chose a wait
// policy: the command runs a few short parallel regions and spends most of its time on one
// thread, where spinning helpers would only burn processors that other programs could use.
// Set from the executable's pre-initialisers, which run before any library's initialisers,
// because the OpenMP runtime reads its environment when it is loaded.
#include <cstdlib>

namespace {

void passiveWaitUnlessChosen(int, char **, char **) {
  ::setenv("OMP_WAIT_POLICY", "passive", 0);
}

} // namespace

// Only an executable's pre-initialisers run this early; a shared library may not have them.
__attribute__((section(".preinit_array"),
               used)) static void (*const preinitWaitPolicy)(int, char **,
                                                             char **) = passiveWaitUnlessChosen;
