// Formatting a long run of output records on every core while keeping their order: records
// are cut into blocks, a batch of blocks is formatted in parallel, then the blocks are handed
// on one after the other in record order.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

namespace sunburst_cli {

// The fewest records that blocks are cut down to when there are too few to go round.
inline constexpr std::size_t MIN_SHARED_BLOCK = 64;

// Calls format(block, begin, end) for consecutive ranges of at most `blockSize` records
// covering [0, count), several at a time on OpenMP threads, and consume(block) for every
// block on the calling thread in record order. Block is default-constructible and reused
// (format must reset what it fills). At most two blocks per thread are held at once. Fewer
// records than two full blocks per thread are cut into smaller blocks, of at least
// MIN_SHARED_BLOCK records, so that the threads share them; a single block is formatted on the
// calling thread.
// Precondition: format may run concurrently with itself; it only reads shared data.
// An exception thrown by format (allocation failure) is rethrown here after the batch.
template <class Block, class Format, class Consume>
void formatInBlocks(std::size_t count, std::size_t blockSize, Format format, Consume consume) {
  const std::size_t batch = 2 * static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
  blockSize = std::max<std::size_t>(
      1, std::min(blockSize, std::max(MIN_SHARED_BLOCK, (count + batch - 1) / batch)));
  std::vector<Block> blocks(batch);
  for (std::size_t first = 0; first < count; first += batch * blockSize) {
    const std::size_t inBatch = std::min(batch, (count - first + blockSize - 1) / blockSize);
    std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, 1) if (inBatch > 1)
    for (long k = 0; k < static_cast<long>(inBatch); ++k) {
      const std::size_t begin = first + static_cast<std::size_t>(k) * blockSize;
      try {
        format(blocks[k], begin, std::min(begin + blockSize, count));
      } catch (...) {
#pragma omp critical(sunburst_cli_format_failure)
        if (!failure)
          failure = std::current_exception();
      }
    }
    if (failure)
      std::rethrow_exception(failure);
    for (std::size_t k = 0; k < inBatch; ++k)
      consume(blocks[k]);
  }
}

} // namespace sunburst_cli
