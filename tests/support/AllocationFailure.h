// Makes one chosen allocation of the calling thread fail, to exercise what operations do when
// memory runs out midway, and counts the blocks that operator new handed out and that are not
// deleted yet, to show that nothing leaked. The test executables that link it get a global
// operator new / delete family of its own (on malloc and free, so sanitizers see plain pairs).
#pragma once

namespace sunburst_test {

// While alive, the (skip + 1)-th call of the global operator new (any form that throws) on
// this thread throws std::bad_alloc; every other call is served as usual. One failure at most.
class FailingAllocation {
public:
  explicit FailingAllocation(long skip);
  FailingAllocation(const FailingAllocation &) = delete;
  FailingAllocation &operator=(const FailingAllocation &) = delete;
  ~FailingAllocation();
  // Whether the chosen allocation has failed yet.
  bool failed() const;
};

// Blocks from the global operator new, on every thread, that are not deleted yet.
long liveAllocations();

} // namespace sunburst_test
