// Thread numbers and the parallel map loops.
#include "host/ParallelTools.h"
#include "host/Streams.h"
#include "host/ThreadManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <omp.h>
#include <set>
#include <streambuf>
#include <thread>
#include <vector>

using namespace kel;

namespace {

// Waits until `condition` holds; false if it did not within a minute.
template <class Condition> bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

} // namespace

TEST(ThreadNumbers, TheFirstThreadToAskGetsZero) {
  // Run in a fresh copy of the program, where nothing has asked yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ThreadManager::getThreadNumber() == 0 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST(ThreadNumbers, DistinctStableAndInRangeUnderOpenMP) {
  std::mutex mutex;
  std::vector<unsigned int> numbers;
  bool stable = true;
#pragma omp parallel num_threads(16)
  {
    const unsigned int mine = ThreadManager::getThreadNumber();
    const bool same = ThreadManager::getThreadNumber() == mine;
    std::lock_guard<std::mutex> lock(mutex);
    numbers.push_back(mine);
    stable = stable && same;
  }
  EXPECT_TRUE(stable);
  const std::set<unsigned int> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), numbers.size());
  EXPECT_LT(*distinct.rbegin(), ThreadManager::MAX_THREADS);
}

TEST(ThreadNumbers, ANumberIsFreedWhenItsThreadEnds) {
  ThreadManager::getThreadNumber(); // this thread keeps its own
  unsigned int first = 0, second = 0;
  std::thread([&first] { first = ThreadManager::getThreadNumber(); }).join();
  std::thread([&second] { second = ThreadManager::getThreadNumber(); }).join();
  EXPECT_EQ(first, second);
  EXPECT_NE(first, ThreadManager::getThreadNumber());
}

namespace {

// A stream that only records that something was written to it.
class WriteFlag : public std::streambuf {
public:
  std::atomic<bool> written{false};

protected:
  int overflow(int c) override {
    written = true;
    return c;
  }
  std::streamsize xsputn(const char *, std::streamsize n) override {
    written = true;
    return n;
  }
};

struct Holder {
  std::atomic<int> number{-1};
  std::atomic<bool> release{false};
  std::thread thread;
};

} // namespace

TEST(ThreadNumbers, AThreadBeyondTheLimitWaitsForAFreedNumber) {
  WriteFlag flag;
  std::ostream flagStream(&flag);
  std::ostream *previous = setErrorStream(&flagStream);
  std::vector<std::unique_ptr<Holder>> holders;
  // Start threads that keep their number until released, until one has to wait.
  while (!flag.written && holders.size() <= ThreadManager::MAX_THREADS) {
    holders.push_back(std::make_unique<Holder>());
    Holder &h = *holders.back();
    h.thread = std::thread([&h] {
      h.number = static_cast<int>(ThreadManager::getThreadNumber());
      while (!h.release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(eventually([&] { return h.number >= 0 || flag.written; }));
  }
  ASSERT_TRUE(flag.written);
  Holder &waiting = *holders.back();
  EXPECT_EQ(waiting.number, -1);
  std::set<int> held;
  for (std::size_t i = 0; i + 1 < holders.size(); ++i)
    held.insert(holders[i]->number);
  EXPECT_EQ(held.size(), holders.size() - 1);
  EXPECT_LT(*held.rbegin(), static_cast<int>(ThreadManager::MAX_THREADS));

  const int freed = holders[0]->number;
  holders[0]->release = true;
  holders[0]->thread.join();
  ASSERT_TRUE(eventually([&] { return waiting.number >= 0; }));
  EXPECT_EQ(waiting.number, freed);

  for (auto &h : holders)
    h->release = true;
  for (auto &h : holders)
    if (h->thread.joinable())
      h->thread.join();
  setErrorStream(previous);
}

class ParallelMapIndices : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ParallelMapIndices, VisitsEveryIndexOnceInContiguousBlocks) {
  const std::size_t count = GetParam();
  std::vector<std::atomic<int>> hits(count);
  std::vector<std::thread::id> thread(count);
  const int threadsBefore = omp_get_max_threads();
  omp_set_num_threads(4);
  KEL_PARALLEL_MAP_INDICES(count, [&](unsigned int i) {
    ++hits[i];
    thread[i] = std::this_thread::get_id();
  });
  const std::size_t team = teamFor(count, MAP_GRAIN);
  omp_set_num_threads(threadsBefore);
  // The thread changes only between two blocks.
  const std::size_t block = (count + team - 1) / team;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(hits[i], 1) << i;
    if (i % block != 0) {
      ASSERT_EQ(thread[i], thread[i - 1]) << i;
    }
  }
  const std::set<std::thread::id> threads(thread.begin(), thread.end());
  EXPECT_LE(threads.size(), team);
}

// The last count makes four blocks, one per thread of a team of four.
INSTANTIATE_TEST_SUITE_P(Counts, ParallelMapIndices,
                         ::testing::Values(0u, 1u, 3u, 1001u, 4 * MAP_GRAIN + 5));

TEST(ParallelMapVectorAndIndices, PairsEachElementWithItsIndex) {
  for (std::size_t size : {0u, 1u, 999u}) {
    SCOPED_TRACE(size);
    std::vector<unsigned long> values(size);
    for (std::size_t i = 0; i < size; ++i)
      values[i] = 7 * i + 3;
    std::vector<std::atomic<int>> hits(size);
    std::vector<unsigned long> seen(size, 0);
    KEL_PARALLEL_MAP_VECTOR_AND_INDICES(values, [&](const unsigned long &v, unsigned int i) {
      ++hits[i];
      seen[i] = v;
    });
    for (std::size_t i = 0; i < size; ++i) {
      EXPECT_EQ(hits[i], 1) << i;
      EXPECT_EQ(seen[i], values[i]) << i;
    }
  }
}
