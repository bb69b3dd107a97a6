// The chunked loops on helper threads of the pool, taken for them or ahead as a team: every
// index once, in whole chunks, on several threads when asked, none left held (a team's kept
// through its chunk loops for its ordered one), failures rethrown; the helpers parked for the next
// loops and ended after their lifetime, a forked child's helpers its own; and the team sized to the
// work.
#include "host/ThreadTeam.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace kel;

using sunburst_test::liveThreads;
using sunburst_test::threadsBackTo;

namespace {

// Chunk work that notes its thread and waits until `wanted` threads (two unless told) have
// taken a chunk (or ten seconds have passed), so that a loop running it cannot finish on fewer.
class WaitForThreads {
public:
  explicit WaitForThreads(std::size_t wanted = 2) : wanted_(wanted) {}
  void operator()() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.insert(std::this_thread::get_id());
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (seen_.size() >= wanted_)
          return;
      }
      if (std::chrono::steady_clock::now() > deadline_)
        return;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  // The threads that ran a chunk. Precondition: the loop has ended.
  std::size_t threads() const { return seen_.size(); }

private:
  const std::size_t wanted_;
  std::mutex mutex_;
  std::set<std::thread::id> seen_;
  const std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
};

struct ChunkCase {
  std::size_t count, chunk;
  unsigned int threads;
};

TEST(ForEachChunk, CoversTheRangeOnceInWholeChunks) {
  const ChunkCase cases[] = {{0, 4, 3},    {1, 4, 3},       {10, 4, 1},
                             {1000, 7, 4}, {1000, 1000, 4}, {5, 1, 8}};
  for (const ChunkCase &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.count << " in chunks of " << c.chunk << " on " << c.threads);
    std::vector<std::atomic<int>> hits(c.count);
    std::atomic<bool> misshapen{false};
    forEachChunk(c.count, c.chunk, c.threads, [&](std::size_t begin, std::size_t end) {
      if (begin % c.chunk != 0 || end != std::min(c.count, begin + c.chunk))
        misshapen = true;
      for (std::size_t i = begin; i < end; ++i)
        ++hits[i];
    });
    EXPECT_FALSE(misshapen);
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(hits[i], 1) << i;
  }
}

TEST(ForEachChunk, RunsOnSeveralThreadsAndHoldsNoneAfter) {
  const std::size_t before = liveThreads();
  WaitForThreads wait;
  forEachChunk(64, 1, 4, [&](std::size_t, std::size_t) { wait(); });
  EXPECT_GE(wait.threads(), 2u);
  EXPECT_LE(wait.threads(), 4u);
  EXPECT_TRUE(threadsBackTo(before));
}

TEST(ForEachChunk, OneThreadIsTheCallingThread) {
  std::set<std::thread::id> seen;
  forEachChunk(100, 3, 1,
               [&](std::size_t, std::size_t) { seen.insert(std::this_thread::get_id()); });
  EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(ForEachChunk, RethrowsTheFailureAfterEveryThreadHasEnded) {
  for (unsigned int threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const std::size_t before = liveThreads();
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW(forEachChunk(10000, 1, threads,
                              [&](std::size_t begin, std::size_t) {
                                ++ran;
                                if (begin == 10)
                                  throw std::runtime_error("chunk 10");
                              }),
                 std::runtime_error);
    EXPECT_TRUE(threadsBackTo(before));
    // Alone, the calling thread begins no chunk after the one that failed.
    if (threads == 1) {
      EXPECT_EQ(ran.load(), 11u);
    }
  }
}

// The ordered block loop, on threads it starts itself or on a team started before it.
enum class Start { ByTheLoop, AsATeam };

void blocksInOrder(Start start, std::size_t count, std::size_t block, std::size_t chunk,
                   unsigned int threads, std::size_t ahead,
                   const std::function<void(std::size_t, std::size_t)> &compute,
                   const std::function<void(std::size_t)> &consume) {
  if (start == Start::ByTheLoop) {
    forEachBlockInOrder(count, block, chunk, threads, ahead, compute, consume);
    return;
  }
  ThreadTeam team(threads);
  team.forEachBlockInOrder(count, block, chunk, ahead, compute, consume);
}

const char *startName(Start start) {
  return start == Start::ByTheLoop ? "loop" : "team";
}

struct BlockCase {
  std::size_t count, block, chunk;
  unsigned int threads;
  std::size_t ahead;
};

TEST(ForEachBlockInOrder, ConsumesWholeBlocksInOrderNeverTooFarAhead) {
  const BlockCase cases[] = {{0, 4, 2, 3, 1},     {1, 4, 2, 3, 1},     {10, 4, 4, 1, 1},
                             {1000, 64, 7, 4, 0}, {1000, 64, 8, 4, 2}, {5000, 100, 10, 8, 1},
                             {300, 300, 1, 4, 3}, {1000, 64, 8, 8, 15}};
  for (const Start start : {Start::ByTheLoop, Start::AsATeam})
    for (const BlockCase &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.count << " in blocks of " << c.block << ", chunks of "
                                        << c.chunk << " on " << c.threads << ", " << c.ahead
                                        << " ahead, threads started by the " << startName(start));
      std::vector<std::atomic<int>> hits(c.count);
      std::atomic<std::size_t> consumed{0};
      std::atomic<bool> consuming{false};
      std::atomic<int> faults{0};
      std::vector<std::size_t> order;
      blocksInOrder(
          start, c.count, c.block, c.chunk, c.threads, c.ahead,
          [&](std::size_t begin, std::size_t end) {
            const std::size_t b = begin / c.block;
            // A chunk lies in one block, starts on a chunk boundary of it, and its block is at
            // most `ahead` past the ones consumed so far.
            if ((begin - b * c.block) % c.chunk != 0 ||
                end > std::min(c.count, (b + 1) * c.block) || end - begin > c.chunk ||
                b > consumed + c.ahead || (c.ahead == 0 && consuming))
              ++faults;
            for (std::size_t i = begin; i < end; ++i)
              ++hits[i];
          },
          [&](std::size_t b) {
            consuming = true;
            for (std::size_t i = b * c.block; i < std::min(c.count, (b + 1) * c.block); ++i)
              if (hits[i] != 1)
                ++faults;
            order.push_back(b);
            consuming = false;
            ++consumed;
          });
      EXPECT_EQ(faults, 0);
      for (std::size_t i = 0; i < c.count; ++i)
        ASSERT_EQ(hits[i], 1) << i;
      std::vector<std::size_t> expected((c.count + c.block - 1) / c.block);
      for (std::size_t b = 0; b < expected.size(); ++b)
        expected[b] = b;
      EXPECT_EQ(order, expected);
    }
}

TEST(ForEachBlockInOrder, StopsAtTheFirstFailureAndRethrowsIt) {
  for (const Start start : {Start::ByTheLoop, Start::AsATeam})
    for (unsigned int threads : {1u, 4u}) {
      for (const bool inConsume : {false, true}) {
        SCOPED_TRACE(::testing::Message() << threads << (inConsume ? " consume" : " compute")
                                          << " started by the " << startName(start));
        const std::size_t before = liveThreads();
        std::mutex mutex;
        std::vector<std::size_t> order;
        EXPECT_THROW(blocksInOrder(
                         start, 1000, 100, 10, threads, 2,
                         [&](std::size_t begin, std::size_t) {
                           if (!inConsume && begin == 350)
                             throw std::runtime_error("chunk at 350");
                         },
                         [&](std::size_t b) {
                           order.push_back(b);
                           if (inConsume && b == 3)
                             throw std::runtime_error("block 3");
                         }),
                     std::runtime_error);
        EXPECT_TRUE(threadsBackTo(before));
        // Blocks before the failing one are consumed, none after it.
        const std::vector<std::size_t> expected =
            inConsume ? std::vector<std::size_t>{0, 1, 2, 3} : std::vector<std::size_t>{0, 1, 2};
        EXPECT_EQ(order, expected);
      }
    }
}

TEST(ThreadTeam, RunsItsLoopOnItsThreadsAndHoldsNoneAfter) {
  const std::size_t before = liveThreads();
  WaitForThreads wait;
  {
    ThreadTeam team(4);
    EXPECT_EQ(helperThreads().held, 3u);
    // Serial work before the loop, which the team's threads wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    team.forEachBlockInOrder(
        64, 16, 1, 1, [&](std::size_t, std::size_t) { wait(); }, [](std::size_t) {});
    // The loop's helpers went back to the pool with it.
    EXPECT_EQ(helperThreads().held, 0u);
    EXPECT_TRUE(threadsBackTo(before));
    // A second loop runs on the calling thread alone, still in order.
    std::set<std::thread::id> second;
    std::vector<std::size_t> order;
    team.forEachBlockInOrder(
        10, 3, 1, 2, [&](std::size_t, std::size_t) { second.insert(std::this_thread::get_id()); },
        [&](std::size_t b) { order.push_back(b); });
    EXPECT_EQ(second, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
  }
  EXPECT_GE(wait.threads(), 2u);
  EXPECT_LE(wait.threads(), 4u);
}

TEST(ThreadTeam, KeepsItsHelpersThroughItsChunkLoopsForItsOrderedLoop) {
  const std::size_t before = liveThreads();
  {
    ThreadTeam team(4);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      std::mutex mutex;
      std::set<pid_t> helpers;
      std::vector<std::atomic<int>> hits(64);
      WaitForThreads wait(4);
      team.forEachChunk(64, 1, [&](std::size_t begin, std::size_t end) {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          helpers.insert(gettid());
        }
        for (std::size_t i = begin; i < end; ++i)
          ++hits[i];
        wait();
      });
      // Every chunk once, on every member, each back asleep and still the team's.
      for (std::size_t i = 0; i < hits.size(); ++i)
        ASSERT_EQ(hits[i], 1) << i;
      EXPECT_EQ(wait.threads(), 4u);
      EXPECT_EQ(helperThreads().held, 3u);
      helpers.erase(gettid());
      EXPECT_EQ(helpers.size(), 3u);
    }
    EXPECT_THROW(team.forEachChunk(100, 1,
                                   [](std::size_t begin, std::size_t) {
                                     if (begin == 7)
                                       throw std::runtime_error("chunk 7");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(helperThreads().held, 3u);
    // A loop of the team inside a chunk of the team's loop, which holds its helpers, runs on
    // the thread of that chunk alone, whole.
    std::atomic<int> nestedHits{0};
    std::atomic<bool> nestedAway{false};
    team.forEachChunk(8, 1, [&](std::size_t, std::size_t) {
      const std::thread::id here = std::this_thread::get_id();
      team.forEachChunk(10, 1, [&](std::size_t, std::size_t) {
        ++nestedHits;
        if (std::this_thread::get_id() != here)
          nestedAway = true;
      });
    });
    EXPECT_EQ(nestedHits, 80);
    EXPECT_FALSE(nestedAway);
    EXPECT_EQ(helperThreads().held, 3u);
    WaitForThreads ordered(4);
    team.forEachBlockInOrder(
        64, 16, 1, 1, [&](std::size_t, std::size_t) { ordered(); }, [](std::size_t) {});
    EXPECT_EQ(ordered.threads(), 4u);
    EXPECT_EQ(helperThreads().held, 0u);
    // After the ordered loop, a chunk loop runs on the calling thread alone.
    std::set<std::thread::id> after;
    team.forEachChunk(10, 1,
                      [&](std::size_t, std::size_t) { after.insert(std::this_thread::get_id()); });
    EXPECT_EQ(after, std::set<std::thread::id>{std::this_thread::get_id()});
  }
  EXPECT_TRUE(threadsBackTo(before));
}

TEST(ThreadTeam, EveryMemberTakesPartInTheLoop) {
  // Sizes round the powers of two by which the members start one another.
  for (unsigned int threads : {2u, 3u, 4u, 5u, 8u, 9u, 13u}) {
    SCOPED_TRACE(threads);
    const std::size_t before = liveThreads();
    WaitForThreads wait(threads);
    {
      ThreadTeam team(threads);
      team.forEachBlockInOrder(
          4 * threads, 4 * threads, 1, 1, [&](std::size_t, std::size_t) { wait(); },
          [](std::size_t) {});
    }
    EXPECT_EQ(wait.threads(), threads);
    EXPECT_TRUE(threadsBackTo(before));
  }
}

TEST(ThreadTeam, ATeamWithoutALoopGivesItsHelpersBack) {
  const std::size_t before = liveThreads();
  for (unsigned int threads : {0u, 1u, 2u, 8u, 13u}) {
    SCOPED_TRACE(threads);
    { ThreadTeam team(threads); }
    EXPECT_TRUE(threadsBackTo(before));
  }
}

// The kernel's ids of the helpers, other than the calling thread, that ran chunks of a loop on
// `threads` threads which each wait for all of them. Unlike thread handles, which name the
// memory a thread was given and come back with it, these are not soon given to a new thread.
std::set<pid_t> helpersOfALoop(unsigned int threads) {
  std::mutex mutex;
  std::set<pid_t> seen;
  WaitForThreads wait(threads);
  forEachChunk(4 * threads, 1, threads, [&](std::size_t, std::size_t) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      seen.insert(gettid());
    }
    wait();
  });
  seen.erase(gettid());
  return seen;
}

TEST(HelperPool, LoopsTakeTheHelpersParkedByEarlierOnes) {
  const std::set<pid_t> first = helpersOfALoop(4);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_GE(helperThreads().parked, 3u);
  EXPECT_EQ(helperThreads().held, 0u);
  // A team takes parked helpers too.
  std::set<pid_t> ofTheTeam;
  {
    std::mutex mutex;
    WaitForThreads wait(4);
    ThreadTeam team(4);
    team.forEachBlockInOrder(
        16, 16, 1, 0,
        [&](std::size_t, std::size_t) {
          {
            const std::lock_guard<std::mutex> lock(mutex);
            ofTheTeam.insert(gettid());
          }
          wait();
        },
        [](std::size_t) {});
  }
  ofTheTeam.erase(gettid());
  EXPECT_EQ(ofTheTeam, first);
  EXPECT_EQ(helpersOfALoop(4), first);
}

TEST(HelperPool, ParkedHelpersEndAfterTheirLifetime) {
  endParkedThreads();
  const std::size_t before = liveThreads();
  // Neither waited for nor told to end, the helpers end on their own.
  const auto endsByItself = [before] {
    return sunburst_test::threadsDownTo(before) && helperThreads().parked == 0;
  };
  for (const int lifetime : {0, 30}) {
    SCOPED_TRACE(lifetime);
    setParkedThreadLifetime(std::chrono::milliseconds(lifetime));
    EXPECT_EQ(helpersOfALoop(3).size(), 2u);
    EXPECT_TRUE(endsByItself());
  }
  setParkedThreadLifetime(std::chrono::seconds(2));
  // Parked again, they are ended on request.
  EXPECT_EQ(helpersOfALoop(3).size(), 2u);
  EXPECT_GE(helperThreads().parked, 2u);
  EXPECT_TRUE(threadsBackTo(before));
  EXPECT_EQ(helperThreads().parked, 0u);
}

TEST(HelperPool, AForkedChildRunsItsLoopsOnHelpersOfItsOwn) {
  // Parked helpers of the parent, which the child does not have.
  ASSERT_EQ(helpersOfALoop(4).size(), 3u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20); // a child left waiting for the parent's helpers ends here
    const bool ran = helpersOfALoop(4).size() == 3 && helperThreads().held == 0;
    _exit(ran ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct TeamCase {
  std::size_t count, grain;
  unsigned int team;
};

TEST(TeamFor, OneThreadPerGrainUpToOpenMPsCount) {
  const int threadsBefore = omp_get_max_threads();
  omp_set_num_threads(8);
  const TeamCase cases[] = {{0, 100, 1},   {199, 100, 1},   {200, 100, 2},
                            {799, 100, 7}, {10000, 100, 8}, {10000, 0, 8}};
  for (const TeamCase &c : cases)
    EXPECT_EQ(teamFor(c.count, c.grain), c.team) << c.count << " at grain " << c.grain;
  // Threads that are busy already take no helpers.
  unsigned int inOpenMP = 0;
#pragma omp parallel num_threads(2)
  {
#pragma omp master
    inOpenMP = teamFor(10000, 100);
  }
  EXPECT_EQ(inOpenMP, 1u);
  std::atomic<int> chunksWithHelpers{0};
  forEachChunk(4, 1, 2, [&](std::size_t, std::size_t) {
    if (teamFor(10000, 100) != 1)
      ++chunksWithHelpers;
  });
  EXPECT_EQ(chunksWithHelpers, 0);
  EXPECT_EQ(teamFor(10000, 100), 8u);
  omp_set_num_threads(threadsBefore);
}

} // namespace
