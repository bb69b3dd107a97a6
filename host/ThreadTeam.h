// Loops over chunks of an index range run by threads started for them and ended with them: when
// a call returns no thread is left behind, so none spins or sleeps waiting for work that may
// never come, whatever wait policy the host's OpenMP runtime follows.
#pragma once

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
// calling thread and up to threads - 1 others, started here with small stacks and joined before
// the return. A thread that cannot be started leaves its share to the others. When fn throws,
// chunks not yet begun are skipped and the first exception is rethrown once every thread has
// ended. Precondition: chunk > 0.
void forEachChunk(std::size_t count, std::size_t chunk, unsigned int threads,
                  const std::function<void(std::size_t, std::size_t)> &fn);

// Computes [0, count) in blocks of `block` indices (the last one shorter) and hands each block to
// consume(b), b its number, on the calling thread, in order, once all of it is computed.
// compute(begin, end) is called once for each chunk of `chunk` indices of a block (its last
// chunk shorter), by the calling thread while the block it consumes next is not complete and by
// up to threads - 1 others, started here and joined before the return; any of them may compute
// up to `ahead` blocks past the one being consumed (none while a block is consumed when ahead is
// 0); a thread with nothing to do sleeps. When compute throws, the blocks before the one that
// failed are still consumed, no later one, and the exception is rethrown once every thread has
// ended; so is one thrown by consume, after which nothing is consumed. Preconditions: block > 0,
// chunk > 0.
void forEachBlockInOrder(std::size_t count, std::size_t block, std::size_t chunk,
                         unsigned int threads, std::size_t ahead,
                         const std::function<void(std::size_t, std::size_t)> &compute,
                         const std::function<void(std::size_t)> &consume);

// Threads started before the one ordered block loop they are for, so that a caller with serial
// work to do first finds them running when the loop begins, rather than paying for their start
// then. The calling thread starts one of them; each started thread starts some of the others,
// so that the started ones double with each round of starts; all are kept off the processor
// the caller is on. Until the loop comes they sleep; they end with the loop, or with
// the team when no loop is run, so that none outlives it.
class ThreadTeam {
public:
  // Starts threads - 1 threads (none when threads < 2); fewer when the system refuses some.
  explicit ThreadTeam(unsigned int threads);
  // Ends the threads, telling them first that no loop comes when none was run.
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam &) = delete;
  ThreadTeam &operator=(const ThreadTeam &) = delete;

  // kel::forEachBlockInOrder on the calling thread and the team's threads, which end with it.
  // A team runs one loop at most; a second one runs on the calling thread alone.
  void forEachBlockInOrder(std::size_t count, std::size_t block, std::size_t chunk,
                           std::size_t ahead,
                           const std::function<void(std::size_t, std::size_t)> &compute,
                           const std::function<void(std::size_t)> &consume);

  // What the team's threads share, known to the threads' own code only.
  struct Shared;

private:
  // Joins every started thread, telling the waiting ones first that no loop comes.
  void join();

  std::unique_ptr<Shared> shared_;
};

} // namespace kel
