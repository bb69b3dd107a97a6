// Loops over chunks of an index range run by the calling thread and helper threads of a
// process-wide pool. When a call returns, its helpers are back in the pool (or asleep in the team
// that holds them): they sleep there, none spinning whatever wait policy the host's OpenMP
// runtime follows, until the next loop takes them or, parked for the parked lifetime (two seconds
// unless set), they end.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace kel {

// The team for `count` items when each thread should have `grain` items at least: one thread
// below 2 * grain, never more than OpenMP's thread count (omp_get_max_threads(), which follows
// OMP_NUM_THREADS and omp_set_num_threads), and one inside an OpenMP parallel region or inside a
// chunk of the loops below, whose threads are busy already.
unsigned int teamFor(std::size_t count, std::size_t grain);

// Calls fn(begin, end) for consecutive chunks of `chunk` indices (the last one shorter) that
// cover [0, count), each chunk once, handed out in order to whichever thread is free: the
// calling thread and up to threads - 1 helpers, taken from the pool or started here with small
// stacks, and back in the pool before the return. A thread that cannot be started leaves its
// share to the others. When fn throws, chunks not yet begun are skipped and the first exception
// is rethrown once every helper has finished. Precondition: chunk > 0.
void forEachChunk(std::size_t count, std::size_t chunk, unsigned int threads,
                  const std::function<void(std::size_t, std::size_t)> &fn);

// Computes [0, count) in blocks of `block` indices (the last one shorter) and hands each block to
// consume(b), b its number, on the calling thread, in order, once all of it is computed.
// compute(begin, end) is called once for each chunk of `chunk` indices of a block (its last
// chunk shorter), by the calling thread while the block it consumes next is not complete and by
// up to threads - 1 helpers, back in the pool before the return; any of them may compute
// up to `ahead` blocks past the one being consumed (none while a block is consumed when ahead is
// 0); a helper with nothing to do sleeps, the calling thread after looking for its block for up
// to 200 us. When compute throws, the blocks before the one that failed are still consumed, no
// later one, and the exception is rethrown once every helper has finished; so is one thrown by
// consume, after which nothing is consumed. Preconditions: block > 0, chunk > 0.
void forEachBlockInOrder(std::size_t count, std::size_t block, std::size_t chunk,
                         unsigned int threads, std::size_t ahead,
                         const std::function<void(std::size_t, std::size_t)> &compute,
                         const std::function<void(std::size_t)> &consume);

// Helpers held before the one ordered block loop they are for, so that a caller with serial work
// to do first finds them running when the loop begins, rather than paying for their start then.
// Parked helpers are taken first; of the ones to start, the calling thread starts one and each
// started one starts some of the others, so that the started ones double with each round of
// starts; all are kept off the processor the caller is on. Until the loop comes they sleep, or
// run the team's chunk loops; they go back to the pool with the ordered loop, or with the team
// when none is run.
class ThreadTeam {
public:
  // Holds threads - 1 helpers (none when threads < 2); fewer when the system refuses some.
  explicit ThreadTeam(unsigned int threads);
  // Gives the helpers back to the pool.
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam &) = delete;
  ThreadTeam &operator=(const ThreadTeam &) = delete;

  // Whether the team holds helpers besides the calling thread: false for a team of one thread,
  // or when none could be had. Work that is worth sharing out only among several threads asks.
  bool hasHelpers() const;

  // kel::forEachChunk on the calling thread and the team's helpers, which the team keeps for
  // its later loops: they sleep once they have finished their chunks, and the call returns once
  // every one of them has. Any number of these may come before the ordered block loop; after
  // it, and inside a chunk of any loop, they run on the calling thread alone.
  void forEachChunk(std::size_t count, std::size_t chunk,
                    const std::function<void(std::size_t, std::size_t)> &fn);

  // kel::forEachBlockInOrder on the calling thread and the team's helpers, which go back to the
  // pool with it.
  // A team runs one ordered loop at most; a second one, or one inside a chunk of any loop, runs
  // on the calling thread alone.
  void forEachBlockInOrder(std::size_t count, std::size_t block, std::size_t chunk,
                           std::size_t ahead,
                           const std::function<void(std::size_t, std::size_t)> &compute,
                           const std::function<void(std::size_t)> &consume);

  // What the team's threads share, known to the threads' own code only.
  struct Shared;

private:
  std::unique_ptr<Shared> shared_;
};

// team->forEachChunk(count, chunk, fn) on a team, or fn(0, count) on the calling thread alone
// when team is null (nothing when count is 0): for work that takes a team when the caller has one.
void forEachChunkOn(ThreadTeam *team, std::size_t count, std::size_t chunk,
                    const std::function<void(std::size_t, std::size_t)> &fn);

// The pool's helpers: parked ones, waiting for a loop, and ones a team or a loop holds.
struct HelperThreads {
  std::size_t parked = 0;
  std::size_t held = 0;
};
// How many helpers the pool has now, parked and held.
HelperThreads helperThreads();

// Ends the parked helpers; returns once they have left the pool (their threads may take a moment
// more to go). Held ones are not touched.
void endParkedThreads();

// How long a parked helper waits for another loop before it ends; zero ends each as soon as its
// loop does. Negative lifetimes count as zero.
void setParkedThreadLifetime(std::chrono::milliseconds lifetime);

} // namespace kel
