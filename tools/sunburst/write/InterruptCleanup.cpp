// The interrupt handler and its list of temporaries. The list is a fixed array of atomic
// pointers, so the handler, which may run on any thread, reads it without locks or allocation.
#include "write/InterruptCleanup.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace sunburst_cli {

namespace {

constexpr int SLOT_COUNT = 64;
std::atomic<const char *> temporaries[SLOT_COUNT];
// SIGPIPE too: a reader of standard output that goes away ends the command as usual, but not
// before the temporaries of its other outputs are gone.
constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Only async-signal-safe calls: unlink, sigaction and raise.
extern "C" void removeTemporariesAndExit(int signal) {
  for (std::atomic<const char *> &slot : temporaries) {
    const char *path = slot.exchange(nullptr);
    if (path != nullptr)
      ::unlink(path);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  // The signal is blocked while its handler runs; it ends the process as soon as this returns.
  ::raise(signal);
}

} // namespace

void installInterruptCleanup() {
  static const bool installed = [] {
    for (int signal : HANDLED_SIGNALS) {
      struct sigaction previous {};
      if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        continue;
      struct sigaction cleanup {};
      cleanup.sa_handler = removeTemporariesAndExit;
      sigemptyset(&cleanup.sa_mask);
      for (int other : HANDLED_SIGNALS)
        sigaddset(&cleanup.sa_mask, other);
      ::sigaction(signal, &cleanup, nullptr);
    }
    return true;
  }();
  (void)installed;
}

int rememberTemporary(const char *path) {
  for (int k = 0; k < SLOT_COUNT; ++k) {
    const char *empty = nullptr;
    if (temporaries[k].compare_exchange_strong(empty, path))
      return k;
  }
  return -1;
}

void forgetTemporary(int ticket) {
  if (ticket >= 0 && ticket < SLOT_COUNT)
    temporaries[ticket].store(nullptr);
}

} // namespace sunburst_cli
