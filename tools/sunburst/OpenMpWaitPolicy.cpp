// Idle OpenMP threads of the command sleep instead of spinning, unless the user chose a wait
// policy: the command runs a few short parallel regions and spends most of its time on one
// thread, where spinning helpers would only burn processors that other programs could use.
// The OpenMP runtime reads its environment once, in its own initialiser, so the policy is set
// from the initialiser of this small library, which the command lists after the runtime among
// the libraries it needs: the loader initialises libraries that do not depend on each other in
// the reverse of that order, so this one runs after the C library has set up the environment
// and before the runtime reads it. (An executable's own pre-initialisers run too early: the C
// library's initialiser then installs the environment the process was started with, dropping
// whatever they set.)
#include <cstdlib>

namespace {

// A policy already chosen is not even rewritten: setenv may allocate, and a preloaded heap
// profiler that starts on its first malloc takes the environment's lock, which setenv holds.
__attribute__((constructor)) void passiveWaitUnlessChosen() {
  if (std::getenv("OMP_WAIT_POLICY") == nullptr)
    ::setenv("OMP_WAIT_POLICY", "passive", 0);
}

} // namespace
