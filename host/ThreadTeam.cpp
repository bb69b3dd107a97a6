// Threads started per loop on POSIX threads, so that their stacks can be kept small: a loop body
// here does arithmetic, not deep recursion, and a host under an address-space limit should not
// lose 8 MB of it per helper thread.
#include "ThreadTeam.h"

#include <omp.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

// What the threads of one ordered block loop share: chunks are handed out in order, to any
// thread only while its block's buffer is free (fewer than ahead + 1 blocks past the consumed
// ones). The calling thread computes them too while the block it consumes next is not
// complete, so that it sleeps only when no chunk may be taken: a sleeping thread, once
// signalled, may take 50 to 150 us to run again on a virtual machine.
class BlockLoop {
public:
  BlockLoop(std::size_t count, std::size_t block, std::size_t chunk, std::size_t ahead,
            const std::function<void(std::size_t, std::size_t)> &compute,
            const std::function<void(std::size_t)> &consume)
      : count_(count), block_(block), chunk_(chunk), ahead_(ahead), compute_(compute),
        consume_(consume), blocks_(count / block + (count % block != 0)), chunksLeft_(blocks_, 0),
        failedBlock_(blocks_) {
    for (std::size_t b = 0; b < blocks_; ++b) {
      const std::size_t size = std::min(block_, count_ - b * block_);
      chunksLeft_[b] = size / chunk_ + (size % chunk_ != 0);
    }
  }

  // A helper's part: computes chunks until none may be taken any more.
  void work() {
    const ChunkMark mark;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (next_ >= count_ || stopped_ || next_ / block_ >= failedBlock_)
        return;
      if (next_ / block_ > consumed_ + ahead_) {
        freed_.wait(lock);
        continue;
      }
      run(lock);
    }
  }
  // The calling thread's part: consumes every block in order, computing chunks while the block
  // it waits for is not complete, until all are consumed or one has failed.
  void lead() {
    for (std::size_t b = 0; b < blocks_; ++b) {
      {
        const ChunkMark mark;
        std::unique_lock<std::mutex> lock(mutex_);
        while (chunksLeft_[b] != 0 && failedBlock_ > b) {
          if (next_ < count_ && next_ / block_ <= b + ahead_ && next_ / block_ < failedBlock_)
            run(lock);
          else
            done_.wait(lock);
        }
        if (failedBlock_ <= b)
          break;
      }
      try {
        consume_(b);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        stopped_ = true;
        freed_.notify_all();
        return;
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      consumed_ = b + 1;
      freed_.notify_all();
    }
    // Helpers left waiting for a buffer must not wait for ever.
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    freed_.notify_all();
  }
  // Rethrows the failure, if any.
  void finish() const {
    if (failure_)
      std::rethrow_exception(failure_);
  }

private:
  // Takes the next chunk and computes it with the lock released.
  void run(std::unique_lock<std::mutex> &lock) {
    const std::size_t begin = next_;
    const std::size_t b = begin / block_;
    next_ = std::min({count_, begin + chunk_, (b + 1) * block_});
    const std::size_t end = next_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      compute_(begin, end);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && b < failedBlock_) {
      // The earliest failing block decides, whichever thread got there first.
      failedBlock_ = b;
      failure_ = failure;
    }
    // Only the calling thread waits for a block to be complete or to fail.
    if (--chunksLeft_[b] == 0 || failure)
      done_.notify_one();
  }

  const std::size_t count_;
  const std::size_t block_;
  const std::size_t chunk_;
  const std::size_t ahead_;
  const std::function<void(std::size_t, std::size_t)> &compute_;
  const std::function<void(std::size_t)> &consume_;
  const std::size_t blocks_;
  std::mutex mutex_;
  // Signalled when a buffer is freed or the loop stops (helpers wait), and when a block is
  // complete or has failed (the calling thread waits).
  std::condition_variable freed_;
  std::condition_variable done_;
  std::size_t next_ = 0;
  std::size_t consumed_ = 0;
  std::vector<std::size_t> chunksLeft_;
  std::size_t failedBlock_;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

template <class Work> void *startWorker(void *work) {
  static_cast<Work *>(work)->work();
  return nullptr;
}

// Starts one thread on entry(argument) with a small stack, on the processors of `cpus` when it
// is not null; whether it started.
bool startThread(void *(*entry)(void *), void *argument, const cpu_set_t *cpus, pthread_t &thread) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return false;
  pthread_attr_setstacksize(&attributes, STACK_BYTES);
  if (cpus != nullptr)
    pthread_attr_setaffinity_np(&attributes, sizeof *cpus, cpus);
  const bool started = pthread_create(&thread, &attributes, entry, argument) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

// Starts up to `wanted` threads on work.work(); the ones started.
template <class Work> std::vector<pthread_t> startWorkers(Work &work, unsigned int wanted) {
  std::vector<pthread_t> started;
  started.reserve(wanted); // before any thread starts: a failure here leaves none running
  pthread_t thread;
  while (started.size() < wanted && startThread(startWorker<Work>, &work, nullptr, thread))
    started.push_back(thread);
  return started;
}

} // namespace

// What a team's threads share. Member k > 0 is started by member k - 2^h, 2^h the highest power
// of two not above k, and member 0 by the calling thread: the members started double with each
// round of starts instead of growing by one, as when one thread started them all. A member's
// thread and whether it started are written by its starter and read once the starter is joined.
struct ThreadTeam::Shared {
  // One member of the team.
  struct Member {
    Shared *team = nullptr;
    std::size_t index = 0;
    pthread_t thread{};
    bool started = false;
  };
  std::vector<Member> members;
  bool used = false;
  bool joined = false;
  // The processors the team runs on: the caller's, less the one it was on when it started
  // the team. A thread started on any processor goes, while that one looks idle, to the
  // processor of the thread that starts it, and waits there until the caller is preempted,
  // which took some 3.5 ms; kept off it, it runs within a few hundred microseconds.
  cpu_set_t cpus;
  bool placed = false;
  std::mutex mutex;
  std::condition_variable posted;
  // The loop to work on, or the word that none comes; both under mutex.
  BlockLoop *loop = nullptr;
  bool stop = false;

  // Starts member k, which starts its own members before it serves.
  void launch(std::size_t k);
  // A member's life: waits for the loop and works on it.
  void serve() {
    BlockLoop *work = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex);
      posted.wait(lock, [this] { return loop != nullptr || stop; });
      work = loop;
    }
    if (work != nullptr)
      work->work();
  }
  // Where a member is started.
  const cpu_set_t *where() const { return placed ? &cpus : nullptr; }
};

namespace {

// Member k's life: starts members k + 2^j for every 2^j above k, smallest first, then serves.
void *runMember(void *argument) {
  auto &member = *static_cast<ThreadTeam::Shared::Member *>(argument);
  ThreadTeam::Shared &team = *member.team;
  std::size_t step = 1;
  while (step <= member.index)
    step *= 2;
  for (; member.index + step < team.members.size(); step *= 2)
    team.launch(member.index + step);
  team.serve();
  return nullptr;
}

} // namespace

void ThreadTeam::Shared::launch(std::size_t k) {
  Member &member = members[k];
  member.started = startThread(runMember, &member, where(), member.thread);
}

ThreadTeam::ThreadTeam(unsigned int threads) : shared_(std::make_unique<Shared>()) {
  if (threads < 2)
    return;
  Shared &s = *shared_;
  const int here = sched_getcpu();
  if (here >= 0 && pthread_getaffinity_np(pthread_self(), sizeof s.cpus, &s.cpus) == 0) {
    CPU_CLR(here, &s.cpus);
    s.placed = CPU_COUNT(&s.cpus) > 0;
  }
  s.members.resize(threads - 1);
  for (std::size_t k = 0; k < s.members.size(); ++k) {
    s.members[k].team = &s;
    s.members[k].index = k;
  }
  s.launch(0);
}

ThreadTeam::~ThreadTeam() {
  join();
}

void ThreadTeam::join() {
  Shared &s = *shared_;
  if (s.joined)
    return;
  s.joined = true;
  if (s.members.empty() || !s.members[0].started)
    return;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.stop = true;
  }
  s.posted.notify_all();
  // A member's starter comes before it, so whether it started is known when it comes.
  for (Shared::Member &member : s.members)
    if (member.started)
      pthread_join(member.thread, nullptr);
}

void ThreadTeam::forEachBlockInOrder(std::size_t count, std::size_t block, std::size_t chunk,
                                     std::size_t ahead,
                                     const std::function<void(std::size_t, std::size_t)> &compute,
                                     const std::function<void(std::size_t)> &consume) {
  Shared &s = *shared_;
  BlockLoop loop(count, block, chunk, ahead, compute, consume);
  if (!s.used && !s.members.empty() && s.members[0].started) {
    {
      const std::lock_guard<std::mutex> lock(s.mutex);
      s.loop = &loop;
    }
    s.posted.notify_all();
  }
  s.used = true;
  loop.lead();
  // The loop's threads end with it: none may still be reading it.
  join();
  loop.finish();
}

unsigned int teamFor(std::size_t count, std::size_t grain) {
  if (inChunk || omp_in_parallel())
    return 1;
  const std::size_t wanted = std::max<std::size_t>(1, count / std::max<std::size_t>(grain, 1));
  const int available = std::max(1, omp_get_max_threads());
  return static_cast<unsigned int>(std::min<std::size_t>(wanted, std::size_t(available)));
}

// Runs `loop` on the calling thread (through lead(loop)) and on up to threads - 1 others, one
// for each of its chunks at most, joined before loop.finish().
template <class Work, class Lead>
void runOnTeam(Work &loop, std::size_t count, std::size_t chunk, unsigned int threads,
               const Lead &lead) {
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
  lead(loop);
  for (pthread_t thread : workers)
    pthread_join(thread, nullptr);
  loop.finish();
}

void forEachChunk(std::size_t count, std::size_t chunk, unsigned int threads,
                  const std::function<void(std::size_t, std::size_t)> &fn) {
  Loop loop(count, chunk, fn);
  runOnTeam(loop, count, chunk, threads, [](Loop &l) { l.work(); });
}

void forEachBlockInOrder(std::size_t count, std::size_t block, std::size_t chunk,
                         unsigned int threads, std::size_t ahead,
                         const std::function<void(std::size_t, std::size_t)> &compute,
                         const std::function<void(std::size_t)> &consume) {
  BlockLoop loop(count, block, chunk, ahead, compute, consume);
  runOnTeam(loop, count, chunk, threads, [](BlockLoop &l) { l.lead(); });
}

} // namespace kel
