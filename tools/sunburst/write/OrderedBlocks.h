// Formatting a long run of output records on every core while keeping their order: records
// are cut into blocks that the threads format as they come free, while the calling thread hands
// the formatted blocks on one after the other in record order, so that handing on (writing)
// overlaps the formatting of the blocks after.
#pragma once

#include <omp.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

namespace sunburst_cli {

// The fewest records that blocks are cut down to when there are too few to go round.
inline constexpr std::size_t MIN_SHARED_BLOCK = 64;

// Calls format(block, begin, end) for consecutive ranges of at most `blockSize` records
// covering [0, count), several at a time on OpenMP threads, and consume(block) for every
// block on the calling thread in record order; the calling thread formats blocks too when the
// next one to hand on is not ready. Block is default-constructible and reused (format must
// reset what it fills). At most two blocks per thread are held at once. Fewer records than two
// full blocks per thread are cut into smaller blocks, of at least MIN_SHARED_BLOCK records, so
// that the threads share them; a single block is formatted on the calling thread.
// Precondition: format may run concurrently with itself; it only reads shared data.
// An exception thrown by format (allocation failure) or by consume is rethrown here once the
// threads have stopped; no block after the failing one is consumed.
template <class Block, class Format, class Consume>
void formatInBlocks(std::size_t count, std::size_t blockSize, Format format, Consume consume) {
  const std::size_t slotCount = 2 * static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
  blockSize = std::max<std::size_t>(
      1, std::min(blockSize, std::max(MIN_SHARED_BLOCK, (count + slotCount - 1) / slotCount)));
  const std::size_t blockCount = (count + blockSize - 1) / blockSize;
  const auto formatBlock = [&](Block &block, std::size_t k) {
    format(block, k * blockSize, std::min((k + 1) * blockSize, count));
  };
  if (blockCount <= 1 || slotCount == 2) {
    Block block;
    for (std::size_t k = 0; k < blockCount; ++k) {
      formatBlock(block, k);
      consume(block);
    }
    return;
  }
  // Block k is formatted into slot k % slotCount, free again once the block before it there is
  // consumed.
  std::vector<Block> slots(slotCount);
  std::vector<std::size_t> ready(slotCount, 0); // 1 + the block a slot holds formatted; 0: none
  std::size_t next = 0, consumed = 0;           // the next block to format; blocks handed on
  bool stopped = false;
  std::exception_ptr failure;
  std::mutex lock;
  std::condition_variable slotFree, blockReady;
  const auto fail = [&](std::unique_lock<std::mutex> &guard) {
    if (!failure)
      failure = std::current_exception();
    stopped = true;
    guard.unlock();
    slotFree.notify_all();
    blockReady.notify_all();
  };
  // Formats block k, with `guard` taken on entry and on return; false after a failure.
  const auto formatTaken = [&](std::unique_lock<std::mutex> &guard, std::size_t k) {
    guard.unlock();
    try {
      formatBlock(slots[k % slotCount], k);
    } catch (...) {
      guard.lock();
      fail(guard);
      return false;
    }
    guard.lock();
    ready[k % slotCount] = k + 1;
    return true;
  };
#pragma omp parallel
  {
    std::unique_lock<std::mutex> guard(lock);
    if (omp_get_thread_num() == 0) {
      while (!stopped && consumed < blockCount) {
        const std::size_t slot = consumed % slotCount;
        if (ready[slot] == consumed + 1) {
          guard.unlock();
          try {
            consume(slots[slot]);
          } catch (...) {
            guard.lock();
            fail(guard);
            break;
          }
          guard.lock();
          ready[slot] = 0;
          ++consumed;
          slotFree.notify_all();
        } else if (next < blockCount && next < consumed + slotCount) {
          if (!formatTaken(guard, next++))
            break;
        } else {
          blockReady.wait(guard);
        }
      }
    } else {
      for (;;) {
        slotFree.wait(guard,
                      [&] { return stopped || next >= blockCount || next < consumed + slotCount; });
        if (stopped || next >= blockCount)
          break;
        if (!formatTaken(guard, next++))
          break;
        blockReady.notify_one();
      }
    }
  }
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace sunburst_cli
