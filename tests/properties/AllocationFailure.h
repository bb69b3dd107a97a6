// Makes one chosen allocation of the calling thread fail, to exercise what operations do when
// memory runs out midway. The test executable's global operator new consults it.
#pragma once

namespace sunburst_test {

// While alive, the (skip + 1)-th call of the global operator new(std::size_t) on this thread
// throws std::bad_alloc; every other call is served as usual. One failure at most.
class FailingAllocation {
public:
  explicit FailingAllocation(long skip);
  FailingAllocation(const FailingAllocation &) = delete;
  FailingAllocation &operator=(const FailingAllocation &) = delete;
  ~FailingAllocation();
  // Whether the chosen allocation has failed yet.
  bool failed() const;
};

} // namespace sunburst_test
