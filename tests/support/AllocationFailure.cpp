// The test executables' global operator new and delete (see AllocationFailure.h): every form
// allocates with malloc (posix_memalign when over-aligned) and releases with free, so the
// family stays consistent whatever runtime or sanitizer would otherwise provide it, and each
// block is counted while it is live. Forwarding to the next operator new in line instead mixes
// families under AddressSanitizer (its delete sees a block it did not hand out).
#include "AllocationFailure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Allocations left before the failing one; negative when none is armed.
thread_local long allocationsBeforeFailure = -1;
thread_local bool allocationFailed = false;
std::atomic<long> liveBlocks{0};

// Whether the armed failure is due now; counts the call down otherwise.
bool failureDue() {
  if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
    allocationFailed = true;
    return true;
  }
  return false;
}

void *allocate(std::size_t size, std::size_t alignment) {
  if (size == 0)
    size = 1;
  void *block = nullptr;
  if (alignment <= alignof(std::max_align_t))
    block = std::malloc(size);
  else if (posix_memalign(&block, alignment, size) != 0)
    block = nullptr;
  if (block != nullptr)
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void *allocateOrThrow(std::size_t size, std::size_t alignment) {
  if (failureDue())
    throw std::bad_alloc();
  void *block = allocate(size, alignment);
  if (block == nullptr)
    throw std::bad_alloc();
  return block;
}

void *allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  if (failureDue())
    return nullptr;
  return allocate(size, alignment);
}

void release(void *block) noexcept {
  if (block == nullptr)
    return;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

constexpr std::size_t plain = alignof(std::max_align_t);
} // namespace

void *operator new(std::size_t size) {
  return allocateOrThrow(size, plain);
}
void *operator new[](std::size_t size) {
  return allocateOrThrow(size, plain);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return allocateOrNull(size, plain);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return allocateOrNull(size, plain);
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t &) noexcept {
  return allocateOrNull(size, static_cast<std::size_t>(alignment));
}

void operator delete(void *block) noexcept {
  release(block);
}
void operator delete[](void *block) noexcept {
  release(block);
}
void operator delete(void *block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void *block, std::size_t) noexcept {
  release(block);
}
void operator delete(void *block, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void *block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void *block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void *block, const std::nothrow_t &) noexcept {
  release(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept {
  release(block);
}
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept {
  release(block);
}
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept {
  release(block);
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

long liveAllocations() {
  return liveBlocks.load();
}

} // namespace sunburst_test
