// A test helper shared by the test folders: whether this process runs with AddressSanitizer,
// told by the runtime itself, so gcc's and clang's builds answer alike.
#pragma once

// Defined only by AddressSanitizer's runtime; a weak reference stays null in a plain build.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace sunburst_test {

// True when AddressSanitizer and its leak checker are linked into this process (and so into
// the command this tree builds alongside it).
inline bool underAddressSanitizer() {
  return &__lsan_do_recoverable_leak_check != nullptr;
}

// Runs the leak checker now; 0 when it found no leak. Precondition: underAddressSanitizer().
inline int leakCheckNow() {
  return __lsan_do_recoverable_leak_check();
}

} // namespace sunburst_test
