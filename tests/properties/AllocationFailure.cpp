// A global operator new that fails on request (see AllocationFailure.h) and otherwise hands the
// call to the next operator new in line (the C++ runtime's, or the sanitizer's), so that the
// matching operator delete stays the usual one.
#include "AllocationFailure.h"

#include <cstddef>
#include <dlfcn.h>
#include <new>

namespace {
// Allocations left before the failing one; negative when none is armed.
thread_local long allocationsBeforeFailure = -1;
thread_local bool allocationFailed = false;

using OperatorNew = void *(*)(std::size_t);

OperatorNew nextOperatorNew() {
  static const OperatorNew next = reinterpret_cast<OperatorNew>(dlsym(RTLD_NEXT, "_Znwm"));
  return next;
}
} // namespace

void *operator new(std::size_t size) {
  if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
    allocationFailed = true;
    throw std::bad_alloc();
  }
  return nextOperatorNew()(size);
}

namespace sunburst_test {

FailingAllocation::FailingAllocation(long skip) {
  allocationFailed = false;
  allocationsBeforeFailure = skip;
}

FailingAllocation::~FailingAllocation() {
  allocationsBeforeFailure = -1;
}

bool FailingAllocation::failed() const {
  return allocationFailed;
}

} // namespace sunburst_test
