// formatInBlocks: every record formatted exactly once and consumed in order, whatever the
// block size and thread count, on a team of its own or one started ahead; blocks made ready on
// the calling thread first; a failure in one block reaches the caller.
#include "write/OrderedBlocks.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using sunburst_cli::formatInBlocks;

namespace {

TEST(OrderedBlocks, RecordsArriveOnceAndInOrder) {
  const std::size_t counts[] = {0, 1, 7, 64, 1000, 4097};
  const std::size_t blockSizes[] = {1, 3, 64, 5000};
  for (bool ahead : {false, true})
    for (std::size_t count : counts)
      for (std::size_t blockSize : blockSizes) {
        SCOPED_TRACE(testing::Message() << count << " records in blocks of " << blockSize
                                        << (ahead ? ", team started ahead" : ""));
        std::optional<kel::ThreadTeam> team;
        if (ahead)
          team.emplace(sunburst_cli::formattingThreads());
        std::vector<std::size_t> seen;
        formatInBlocks<std::vector<std::size_t>>(
            count, blockSize, [](std::vector<std::size_t> &, std::size_t) {},
            [](std::vector<std::size_t> &block, std::size_t begin, std::size_t end) {
              block.clear();
              for (std::size_t i = begin; i < end; ++i)
                block.push_back(i);
            },
            [&](const std::vector<std::size_t> &block) {
              EXPECT_LE(block.size(), blockSize);
              seen.insert(seen.end(), block.begin(), block.end());
            },
            team ? &*team : nullptr);
        ASSERT_EQ(seen.size(), count);
        for (std::size_t i = 0; i < count; ++i)
          ASSERT_EQ(seen[i], i);
      }
}

TEST(OrderedBlocks, FewRecordsAreSharedOutInSmallerBlocks) {
  const int threads = omp_get_max_threads();
  omp_set_num_threads(4); // a batch of 8 blocks
  struct Case {
    std::size_t count, blockSize;
    std::vector<std::size_t> sizes; // of the blocks consumed, in order
  };
  const Case cases[] = {
      {1000, 5000, std::vector<std::size_t>(8, 125)}, // two blocks per thread
      {100, 5000, {64, 36}},                          // none smaller than 64 records
      {40, 5000, {40}},                               // one block, on the calling thread
      {1000, 10, std::vector<std::size_t>(100, 10)},  // never larger than asked
      {20000, 2048, {}},                              // enough for full blocks
  };
  for (const Case &c : cases) {
    std::vector<std::size_t> sizes;
    formatInBlocks<std::size_t>(
        c.count, c.blockSize,
        [](std::size_t &block, std::size_t begin, std::size_t end) { block = end - begin; },
        [&](std::size_t block) { sizes.push_back(block); });
    std::vector<std::size_t> expected = c.sizes;
    if (expected.empty()) {
      expected.assign(c.count / c.blockSize, c.blockSize);
      expected.push_back(c.count % c.blockSize);
    }
    EXPECT_EQ(sizes, expected) << c.count << " records in blocks of " << c.blockSize;
  }
  omp_set_num_threads(threads);
}

TEST(OrderedBlocks, EveryBlockIsMadeReadyOnceOnTheCallingThreadBeforeAnyIsFormatted) {
  const int threads = omp_get_max_threads();
  omp_set_num_threads(4); // 8 blocks held at once
  struct Block {
    std::thread::id readiedBy;
    std::size_t readiedFor = 0; // records
    int readied = 0;
    std::size_t records = 0;
  };
  struct Case {
    std::size_t count, blockSize;
    std::size_t readyCalls, readyFor;
  };
  const Case cases[] = {
      {0, 100, 0, 0},       // nothing to format, nothing to make ready
      {40, 5000, 1, 40},    // one block, on the calling thread
      {1000, 5000, 8, 125}, // shared out in smaller blocks
      {300, 100, 5, 64},    // fewer blocks than are held at once
      {10000, 100, 8, 100}, // every block held at once used again
  };
  const std::thread::id caller = std::this_thread::get_id();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " records in blocks of " << c.blockSize);
    std::atomic<std::size_t> readyCalls{0}, formatted{0};
    std::atomic<bool> readyAfterFormat{false};
    std::size_t consumed = 0;
    formatInBlocks<Block>(
        c.count, c.blockSize,
        [&](Block &block, std::size_t records) {
          ++readyCalls;
          readyAfterFormat = readyAfterFormat || formatted > 0;
          block.readiedBy = std::this_thread::get_id();
          block.readiedFor = records;
          ++block.readied;
        },
        [&](Block &block, std::size_t begin, std::size_t end) {
          ++formatted;
          block.records = end - begin;
        },
        [&](const Block &block) {
          EXPECT_EQ(block.readied, 1);
          EXPECT_EQ(block.readiedBy, caller);
          EXPECT_EQ(block.readiedFor, c.readyFor);
          EXPECT_LE(block.records, block.readiedFor);
          consumed += block.records;
        });
    EXPECT_EQ(readyCalls, c.readyCalls);
    EXPECT_FALSE(readyAfterFormat);
    EXPECT_EQ(consumed, c.count);
  }
  omp_set_num_threads(threads);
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
