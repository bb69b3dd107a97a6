// Threads started per loop on POSIX threads, so that their stacks can be kept small: a loop body
// here does arithmetic, not deep recursion, and a host under an address-space limit should not
// lose 8 MB of it per helper thread.
#include "ThreadTeam.h"

#include <omp.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace kel {

namespace {

// Stack of each started thread.
constexpr std::size_t STACK_BYTES = std::size_t(1) << 20;

// Whether this thread is running a chunk of forEachChunk.
thread_local bool inChunk = false;

// Marks this thread as running chunks while it lives, restoring the previous mark after.
class ChunkMark {
public:
  ChunkMark() : previous_(inChunk) { inChunk = true; }
  ~ChunkMark() { inChunk = previous_; }
  ChunkMark(const ChunkMark &) = delete;
  ChunkMark &operator=(const ChunkMark &) = delete;

private:
  const bool previous_;
};

// What the threads of one loop share.
class Loop {
public:
  Loop(std::size_t count, std::size_t chunk,
       const std::function<void(std::size_t, std::size_t)> &fn)
      : count_(count), chunk_(chunk), fn_(fn) {}

  // Takes chunks until none is left or a chunk has failed.
  void work() {
    const ChunkMark mark;
    while (!failed_.load(std::memory_order_relaxed)) {
      const std::size_t begin = next_.fetch_add(chunk_, std::memory_order_relaxed);
      if (begin >= count_)
        return;
      try {
        fn_(begin, std::min(count_, begin + chunk_));
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_)
          failure_ = std::current_exception();
        failed_.store(true, std::memory_order_relaxed);
      }
    }
  }
  // Rethrows the first failure, if any.
  void finish() const {
    if (failure_)
      std::rethrow_exception(failure_);
  }

private:
  const std::size_t count_;
  const std::size_t chunk_;
  const std::function<void(std::size_t, std::size_t)> &fn_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::exception_ptr failure_;
};

void *startWorker(void *loop) {
  static_cast<Loop *>(loop)->work();
  return nullptr;
}

// Starts up to `wanted` threads on loop; the ones started.
std::vector<pthread_t> startWorkers(Loop &loop, unsigned int wanted) {
  std::vector<pthread_t> started;
  started.reserve(wanted); // before any thread starts: a failure here leaves none running
  pthread_attr_t attributes;
  if (wanted == 0 || pthread_attr_init(&attributes) != 0)
    return started;
  pthread_attr_setstacksize(&attributes, STACK_BYTES);
  for (unsigned int k = 0; k < wanted; ++k) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, startWorker, &loop) != 0)
      break;
    started.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  return started;
}

} // namespace

unsigned int teamFor(std::size_t count, std::size_t grain) {
  if (inChunk || omp_in_parallel())
    return 1;
  const std::size_t wanted = std::max<std::size_t>(1, count / std::max<std::size_t>(grain, 1));
  const int available = std::max(1, omp_get_max_threads());
  return static_cast<unsigned int>(std::min<std::size_t>(wanted, std::size_t(available)));
}

void forEachChunk(std::size_t count, std::size_t chunk, unsigned int threads,
                  const std::function<void(std::size_t, std::size_t)> &fn) {
  Loop loop(count, chunk, fn);
  const std::size_t chunks = count / chunk + (count % chunk != 0);
  const std::size_t team = std::min<std::size_t>(threads, chunks);
  std::vector<pthread_t> workers;
  if (team > 1) {
    try {
      workers = startWorkers(loop, static_cast<unsigned int>(team - 1));
    } catch (...) {
      // No room to note the threads: none was started, the calling thread does it all.
    }
  }
  loop.work();
  for (pthread_t thread : workers)
    pthread_join(thread, nullptr);
  loop.finish();
}

} // namespace kel
