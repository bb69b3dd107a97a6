// formatInBlocks: every record formatted exactly once and consumed in order, whatever the
// block size and thread count; a failure in one block reaches the caller.
#include "write/OrderedBlocks.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using sunburst_cli::formatInBlocks;

namespace {

TEST(OrderedBlocks, RecordsArriveOnceAndInOrder) {
  const std::size_t counts[] = {0, 1, 7, 64, 1000, 4097};
  const std::size_t blockSizes[] = {1, 3, 64, 5000};
  for (std::size_t count : counts)
    for (std::size_t blockSize : blockSizes) {
      std::vector<std::size_t> seen;
      formatInBlocks<std::vector<std::size_t>>(
          count, blockSize,
          [](std::vector<std::size_t> &block, std::size_t begin, std::size_t end) {
            block.clear();
            for (std::size_t i = begin; i < end; ++i)
              block.push_back(i);
          },
          [&](const std::vector<std::size_t> &block) {
            EXPECT_LE(block.size(), blockSize);
            seen.insert(seen.end(), block.begin(), block.end());
          });
      ASSERT_EQ(seen.size(), count) << count << " records in blocks of " << blockSize;
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(seen[i], i) << count << " records in blocks of " << blockSize;
    }
}

TEST(OrderedBlocks, AFailureInOneBlockIsRethrownAndLaterBatchesAreNotConsumed) {
  std::size_t consumed = 0;
  EXPECT_THROW(formatInBlocks<std::string>(
                   100000, 10,
                   [](std::string &block, std::size_t begin, std::size_t) {
                     if (begin == 500)
                       throw std::bad_alloc();
                     block = "x";
                   },
                   [&](const std::string &) { ++consumed; }),
               std::bad_alloc);
  EXPECT_LE(consumed, 50u); // the 50 blocks before the failing one at most
}

} // namespace
