// The host's error and warning streams, standard error unless redirected.
#include "Streams.h"

#include <atomic>
#include <iostream>

namespace kel {

namespace {
// Getters and setters share two atomic pointers without a lock, null meaning standard error; the
// streams pointed to are not owned here.
std::atomic<std::ostream *> errorStream{nullptr};
std::atomic<std::ostream *> warningStream{nullptr};

// Never returns null: an unset stream comes back as &std::cerr, which can be passed back to
// restore it.
std::ostream *redirect(std::atomic<std::ostream *> &stream, std::ostream *os) {
  std::ostream *previous = stream.exchange(os);
  return previous ? previous : &std::cerr;
}
} // namespace

std::ostream &error() {
  std::ostream *os = errorStream.load();
  return os ? *os : std::cerr;
}

std::ostream &warning() {
  // Loaded once, so a concurrent redirect cannot change the pointer between test and dereference.
  std::ostream *os = warningStream.load();
  return os ? *os : std::cerr;
}

std::ostream *setErrorStream(std::ostream *os) {
  return redirect(errorStream, os);
}

std::ostream *setWarningStream(std::ostream *os) {
  return redirect(warningStream, os);
}

} // namespace kel
