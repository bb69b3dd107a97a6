// Formatting a long run of output records on every core while keeping their order: records
// are cut into blocks that the threads format as they come free, while the calling thread hands
// the formatted blocks on one after the other in record order, so that handing on (writing)
// overlaps the formatting of the blocks after. The threads are a team (host/ThreadTeam.h) taken
// for the call, or ahead of it by a caller with serial work to do first, and back in the pool of
// helpers before it returns.
#pragma once

#include "host/ThreadTeam.h"

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sunburst_cli {

// The fewest records that blocks are cut down to when there are too few to go round.
inline constexpr std::size_t MIN_SHARED_BLOCK = 64;

// The size of a cache line: blocks that different threads fill at once lie at least this far
// apart.
inline constexpr std::size_t CACHE_LINE_BYTES = 64;

// The threads that format blocks: OpenMP's thread count (omp_get_max_threads()), one at least.
inline unsigned int formattingThreads() {
  return static_cast<unsigned int>(std::max(omp_get_max_threads(), 1));
}

// Calls format(block, begin, end) for consecutive ranges of at most `blockSize` records
// covering [0, count), several at a time on a team of formattingThreads() threads, and
// consume(block) for every block on the calling thread in record order; the calling thread
// formats the block it waits for when no thread has taken it yet. The team is `team` when one is
// given, taken ahead with formattingThreads() threads for this one loop (its helpers go back to
// the pool with it, or unused when the records are formatted on the calling thread alone), else
// one taken here.
// Block is default-constructible and reused (format must reset what it fills). At most two
// blocks per thread are held at once. Fewer records than two full blocks per thread are cut
// into smaller blocks, of at least MIN_SHARED_BLOCK records, so that the threads share them; a
// single block is formatted on the calling thread.
// Precondition: format may run concurrently with itself; it only reads shared data.
// An exception thrown by format (allocation failure) or by consume is rethrown here once the
// threads have stopped; no block after the failing one is consumed.
// ready(block, records) is first called on the calling thread for every Block that blocks are
// formatted into, once, with the most records a block gets, before any block is formatted: room
// made there comes from the calling thread's heap, where the stages before left pages free, and not
// from pages that each thread's own heap would have to fault in.
template <class Block, class Ready, class Format, class Consume>
void formatInBlocks(std::size_t count, std::size_t blockSize, Ready ready, Format format,
                    Consume consume, kel::ThreadTeam *team = nullptr) {
  const unsigned int threads = formattingThreads();
  const std::size_t slotCount = 2 * static_cast<std::size_t>(threads);
  blockSize = std::max<std::size_t>(
      1, std::min(blockSize, std::max(MIN_SHARED_BLOCK, (count + slotCount - 1) / slotCount)));
  const std::size_t blockCount = (count + blockSize - 1) / blockSize;
  const std::size_t largest = std::min(blockSize, count); // records of the largest block
  if (blockCount <= 1 || slotCount == 2) {
    Block block;
    if (blockCount > 0)
      ready(block, largest);
    for (std::size_t k = 0; k < blockCount; ++k) {
      format(block, k * blockSize, std::min((k + 1) * blockSize, count));
      consume(block);
    }
    return;
  }
  // Block k is formatted into slot k % slotCount: no thread formats more than slotCount - 1
  // blocks past the one being handed on, so the slot is free again by then. Each slot has
  // cache lines of its own: a block's own fields (a string's length, say) change with every
  // record put in, and two slots sharing a line, filled on two cores, took the line from each
  // other at every record.
  struct alignas(CACHE_LINE_BYTES) Slot {
    Block block;
  };
  std::vector<Slot> slots(slotCount);
  for (std::size_t k = 0; k < std::min(slotCount, blockCount); ++k)
    ready(slots[k].block, largest);
  const auto compute = [&](std::size_t begin, std::size_t end) {
    format(slots[begin / blockSize % slotCount].block, begin, end);
  };
  const auto hand = [&](std::size_t k) { consume(slots[k % slotCount].block); };
  if (team != nullptr)
    team->forEachBlockInOrder(count, blockSize, blockSize, slotCount - 1, compute, hand);
  else
    kel::forEachBlockInOrder(count, blockSize, blockSize, threads, slotCount - 1, compute, hand);
}

// The same with nothing made ready.
template <class Block, class Format, class Consume>
void formatInBlocks(std::size_t count, std::size_t blockSize, Format format, Consume consume) {
  formatInBlocks<Block>(
      count, blockSize, [](Block &, std::size_t) {}, format, consume);
}

} // namespace sunburst_cli
