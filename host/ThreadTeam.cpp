// Loops over chunks of an index range on the calling thread and helper threads of a process-wide
// pool. Helpers are POSIX threads, so that their stacks can be kept small: a loop body here does
// arithmetic, not deep recursion, and a host under an address-space limit should not lose 8 MB
// of it per helper. Between loops a helper sleeps on a condition variable of its own; one that
// has slept for the parked lifetime ends. Starting and ending a thread costs far more here than
// waking one: on a virtual machine a start took 160 us of the caller's time and the ends of
// seven helpers kept it waiting 0.9 ms at the join, a quarter of a 10^4-node layout.
#include "ThreadTeam.h"

#include <omp.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace kel {

namespace {

// Stack of each helper thread.
constexpr std::size_t STACK_BYTES = std::size_t(1) << 20;
// How long a parked helper waits for another loop before it ends, unless the host sets it.
constexpr std::chrono::milliseconds DEFAULT_PARKED_LIFETIME(2000);
// How long the calling thread of an ordered block loop looks for the block it waits for before
// it sleeps.
constexpr std::chrono::microseconds LEAD_POLL(200);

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

// A loop's part for helpers: work() returns once the helper may take no more of it.
class Job {
public:
  virtual void work() = 0;

protected:
  ~Job() = default;
};

// What the threads of one loop share.
class Loop final : public Job {
public:
  Loop(std::size_t count, std::size_t chunk,
       const std::function<void(std::size_t, std::size_t)> &fn)
      : count_(count), chunk_(chunk), fn_(fn) {}

  // Takes chunks until none is left or a chunk has failed.
  void work() override {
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
class BlockLoop final : public Job {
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
  void work() override {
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
            waitForABlock(lock);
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
      wakeForBlock(consumed_ + ahead_);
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
  // Wakes a helper for every chunk of `block`, which the helpers may take from now on, and no
  // more: helpers that have computed all they may wait for the next block, and waking them all
  // whenever one comes, most to find nothing, kept the calling thread in the wake-ups and the
  // lock (an SVG of 10^6 sectors: 169-206 ms of writing against 104-124 when woken one per
  // chunk, with the write calls themselves 90-100 ms).
  void wakeForBlock(std::size_t block) {
    if (block >= blocks_)
      return;
    const std::size_t size = std::min(block_, count_ - block * block_);
    for (std::size_t chunks = size / chunk_ + (size % chunk_ != 0); chunks > 0; --chunks)
      freed_.notify_one();
  }

  // Waits until a block is complete or has failed, or a while passes: for LEAD_POLL it looks
  // without the lock, since the helpers are about to end the block's chunks and a sleeping
  // thread, once signalled, may take 50 to 150 us to run again; then it sleeps until signalled.
  void waitForABlock(std::unique_lock<std::mutex> &lock) {
    const std::size_t seen = blockEnds_.load(std::memory_order_relaxed);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + LEAD_POLL;
    while (blockEnds_.load(std::memory_order_relaxed) == seen &&
           std::chrono::steady_clock::now() < until) {
    }
    lock.lock();
    if (blockEnds_.load(std::memory_order_relaxed) == seen)
      done_.wait(lock);
  }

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
    if (--chunksLeft_[b] == 0 || failure) {
      blockEnds_.fetch_add(1, std::memory_order_relaxed);
      done_.notify_one();
    }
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
  // Blocks complete or failed so far, changed under mutex_ and read without it too.
  std::atomic<std::size_t> blockEnds_{0};
  std::size_t next_ = 0;
  std::size_t consumed_ = 0;
  std::vector<std::size_t> chunksLeft_;
  std::size_t failedBlock_;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

class Crew;
struct Pool;

// One helper thread of the pool and what it is told. Its processors (`awayFrom`, `cpus`) and
// `toStart` belong to the crew holding it; every other field is read and written under the
// pool's mutex. A worker is parked (crew null, in the pool's parked list) or held by one crew,
// which alone hands it jobs and gives it back; a held worker never ends, so a crew may signal
// it without the mutex.
struct Worker {
  Pool *pool = nullptr;
  // Signalled when a job comes, and when a parked worker is told to end.
  std::condition_variable wake;
  pthread_t thread{};
  // Its thread could not be started (nor then the ones it was to start).
  bool failed = false;
  Crew *crew = nullptr;
  Job *job = nullptr;
  // Told to end while parked.
  bool end = false;
  std::chrono::steady_clock::time_point parkedSince;
  // The processor it is kept off: a thread started or woken on any processor may be placed on
  // the busy one of the thread that starts it and wait there until that one is preempted,
  // which took some 3.5 ms; kept off it, it runs within a few hundred microseconds. -1: none.
  int awayFrom = -1;
  cpu_set_t cpus;
  // The fresh workers it starts before it serves, written before its own start.
  std::vector<Worker *> toStart;
};

// The process's helper threads. Never destroyed: parked helpers may still sleep on their
// conditions while the process exits. A child of fork() gets a new pool, the parent's helpers
// not being there.
struct Pool {
  std::mutex mutex;
  std::vector<Worker *> parked;
  std::size_t held = 0;
  // Signalled when a parked worker leaves the pool.
  std::condition_variable left;
  std::chrono::milliseconds lifetime = DEFAULT_PARKED_LIFETIME;
  // The pool this one replaced in a child of fork(), kept reachable.
  Pool *abandoned = nullptr;
};

std::atomic<Pool *> currentPool{nullptr};

// The parent's helpers are not in the child: its next loop starts a pool of its own.
void forgetPoolInChild() {
  static Pool *abandonedPools = nullptr;
  Pool *old = currentPool.exchange(nullptr);
  if (old == nullptr)
    return;
  old->abandoned = abandonedPools;
  abandonedPools = old;
}

// The current pool, made on first use. May throw std::bad_alloc.
Pool &pool() {
  if (Pool *p = currentPool.load(std::memory_order_acquire))
    return *p;
  static const bool forkHandled = pthread_atfork(nullptr, nullptr, forgetPoolInChild) == 0;
  (void)forkHandled;
  auto made = std::make_unique<Pool>();
  Pool *expected = nullptr;
  if (!currentPool.compare_exchange_strong(expected, made.get()))
    return *expected;
  return *made.release();
}

void *serve(void *argument);

// Calls fn(k + 2^j) for every 2^j above k with k + 2^j < count, smallest first: the members
// that member k starts in a group where member 0 is started first and each started one starts
// others, so that the started ones double with each round of starts.
template <class F> void forEachStartedBy(std::size_t k, std::size_t count, const F &fn) {
  std::size_t step = 1;
  while (step <= k)
    step *= 2;
  for (; k + step < count; step *= 2)
    fn(k + step);
}

// Helpers held for the loops of one caller: parked ones taken from the pool, and fresh ones
// started for it when too few are parked. The caller starts the first fresh one; each started
// fresh worker starts some of the others, so that the started ones double with each round of
// starts instead of growing by one. A crew hands one job to all its workers at a time and gives
// them back to the pool once each has finished it; fresh workers are kept off the processor the
// caller was on, parked ones moved off it when they were kept off another.
class Crew {
public:
  // Holds up to `helpers` workers; fewer when memory or the system refuses some. May throw
  // std::bad_alloc before it holds any.
  explicit Crew(unsigned int helpers);
  // Gives the workers back, once they have finished.
  ~Crew() { release(); }
  Crew(const Crew &) = delete;
  Crew &operator=(const Crew &) = delete;

  // Hands `job` to every worker, which runs job.work() once. Precondition: no job is running.
  void post(Job &job);
  // Waits until every worker has finished the job posted last and every fresh one is known to
  // have started or not; the workers stay held, asleep, for the next job.
  void waitForJob();
  // Waits until every worker has finished its job and every fresh one is known to have started
  // or not, then gives the workers back to the pool. Nothing is held after it.
  void release();
  // How many workers the crew holds (some may turn out not to have started).
  std::size_t size() const { return workers_.size(); }

  // A worker has finished the crew's job. Under the pool's mutex.
  void finished() {
    if (--running_ == 0 && starting_ == 0)
      done_.notify_one();
  }
  // Whether a fresh worker started; if not, neither did the ones it was to start. Under the
  // pool's mutex.
  void noteStart(Worker &worker, bool started);

private:
  Pool *pool_;
  std::vector<Worker *> workers_;
  std::condition_variable done_;
  // Workers running a job, and fresh ones whose start is not known yet; under the pool's mutex.
  std::size_t running_ = 0;
  std::size_t starting_ = 0;
  bool released_ = false;
};

// Starts worker's thread, detached, with a small stack, on its processors; notes the outcome.
void start(Worker &worker) {
  pthread_attr_t attributes;
  pthread_t thread{};
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, STACK_BYTES);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (worker.awayFrom >= 0)
      pthread_attr_setaffinity_np(&attributes, sizeof worker.cpus, &worker.cpus);
    started = pthread_create(&thread, &attributes, serve, &worker) == 0;
    pthread_attr_destroy(&attributes);
  }
  const std::lock_guard<std::mutex> lock(worker.pool->mutex);
  worker.thread = thread;
  worker.crew->noteStart(worker, started);
}

// A helper's life: starts the fresh workers it was given, then runs the jobs its crews hand it,
// parked in between, until it has been parked for the pool's lifetime or is told to end.
void *serve(void *argument) {
  Worker &self = *static_cast<Worker *>(argument);
  for (Worker *fresh : self.toStart)
    start(*fresh);
  std::vector<Worker *>().swap(self.toStart);
  Pool &pool = *self.pool;
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    if (self.job != nullptr) {
      Job &job = *self.job;
      lock.unlock();
      job.work();
      lock.lock();
      self.job = nullptr;
      self.crew->finished();
      continue;
    }
    if (self.crew != nullptr) {
      // Given back without a word when the lifetime is not zero: looked at again after it.
      if (pool.lifetime.count() == 0)
        self.wake.wait(lock);
      else
        self.wake.wait_for(lock, pool.lifetime);
      continue;
    }
    if (self.end || std::chrono::steady_clock::now() >= self.parkedSince + pool.lifetime) {
      pool.parked.erase(std::find(pool.parked.begin(), pool.parked.end(), &self));
      pool.left.notify_all();
      lock.unlock();
      delete &self;
      return nullptr;
    }
    self.wake.wait_until(lock, self.parkedSince + pool.lifetime);
  }
}

void Crew::noteStart(Worker &worker, bool started) {
  --starting_;
  if (!started) {
    worker.failed = true;
    if (worker.job != nullptr) {
      worker.job = nullptr;
      --running_;
    }
    for (Worker *fresh : worker.toStart)
      noteStart(*fresh, false);
  }
  if (running_ == 0 && starting_ == 0)
    done_.notify_one();
}

Crew::Crew(unsigned int helpers) : pool_(&pool()) {
  workers_.reserve(helpers);
  // The caller's processors less the one it is on, when it has others.
  const int here = sched_getcpu();
  cpu_set_t cpus;
  bool placed = false;
  if (here >= 0 && pthread_getaffinity_np(pthread_self(), sizeof cpus, &cpus) == 0) {
    CPU_CLR(here, &cpus);
    placed = CPU_COUNT(&cpus) > 0;
  }
  {
    const std::lock_guard<std::mutex> lock(pool_->mutex);
    // Room to park every worker there may be once this crew has started its own, so that giving
    // them back cannot fail.
    pool_->parked.reserve(pool_->parked.size() + pool_->held + helpers);
    while (workers_.size() < helpers && !pool_->parked.empty()) {
      Worker *worker = pool_->parked.back();
      pool_->parked.pop_back();
      worker->crew = this;
      if (worker->end) {
        // endParkedThreads() waits for it no more.
        worker->end = false;
        pool_->left.notify_all();
      }
      workers_.push_back(worker);
    }
    pool_->held += workers_.size();
  }
  for (Worker *worker : workers_)
    if (placed && worker->awayFrom != here) {
      pthread_setaffinity_np(worker->thread, sizeof cpus, &cpus);
      worker->awayFrom = here;
    }
  const std::size_t parkedOnes = workers_.size();
  try {
    while (workers_.size() < helpers) {
      auto fresh = std::make_unique<Worker>();
      fresh->pool = pool_;
      fresh->crew = this;
      if (placed) {
        fresh->cpus = cpus;
        fresh->awayFrom = here;
      }
      workers_.push_back(fresh.release());
    }
  } catch (const std::bad_alloc &) {
    // Fewer fresh workers: the loop has fewer helpers.
  }
  const std::size_t freshOnes = workers_.size() - parkedOnes;
  // Fresh worker k > 0 is started by fresh worker k - 2^h, 2^h the highest power of two not
  // above k, and fresh worker 0 by the calling thread.
  std::size_t startable = freshOnes;
  try {
    for (std::size_t k = 0; k < freshOnes; ++k)
      forEachStartedBy(k, freshOnes, [&](std::size_t next) {
        workers_[parkedOnes + k]->toStart.push_back(workers_[parkedOnes + next]);
      });
  } catch (const std::bad_alloc &) {
    // No room for the plan of starts: no fresh worker is started.
    startable = 0;
  }
  {
    const std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->held += freshOnes;
    starting_ = freshOnes;
  }
  if (startable == 0) {
    const std::lock_guard<std::mutex> lock(pool_->mutex);
    for (std::size_t k = 0; k < freshOnes; ++k)
      workers_[parkedOnes + k]->toStart.clear();
    for (std::size_t k = 0; k < freshOnes; ++k)
      noteStart(*workers_[parkedOnes + k], false);
  } else if (freshOnes > 0) {
    start(*workers_[parkedOnes]);
  }
}

void Crew::post(Job &job) {
  {
    const std::lock_guard<std::mutex> lock(pool_->mutex);
    for (Worker *worker : workers_)
      if (!worker->failed) {
        worker->job = &job;
        ++running_;
      }
  }
  // Held workers do not end: they can be signalled with the mutex released, so that each one
  // woken does not wait for it.
  for (Worker *worker : workers_)
    worker->wake.notify_one();
}

void Crew::waitForJob() {
  std::unique_lock<std::mutex> lock(pool_->mutex);
  done_.wait(lock, [this] { return running_ == 0 && starting_ == 0; });
}

void Crew::release() {
  if (released_)
    return;
  released_ = true;
  std::size_t failedOnes = 0;
  {
    std::unique_lock<std::mutex> lock(pool_->mutex);
    done_.wait(lock, [this] { return running_ == 0 && starting_ == 0; });
    // The ones that never started go first, to be freed once the mutex is released.
    failedOnes = static_cast<std::size_t>(
        std::partition(workers_.begin(), workers_.end(), [](Worker *w) { return w->failed; }) -
        workers_.begin());
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t k = failedOnes; k < workers_.size(); ++k) {
      Worker *worker = workers_[k];
      worker->crew = nullptr;
      worker->parkedSince = now;
      pool_->parked.push_back(worker);
      // A worker to end at once is told so: it may be waiting without a time limit.
      if (pool_->lifetime.count() == 0)
        worker->wake.notify_one();
    }
    pool_->held -= workers_.size();
  }
  for (std::size_t k = 0; k < failedOnes; ++k)
    delete workers_[k];
  workers_.clear();
}

} // namespace

// What a team holds: its crew, if it could have one, and whether its loop has run.
struct ThreadTeam::Shared {
  std::optional<Crew> crew;
  bool used = false;
};

ThreadTeam::ThreadTeam(unsigned int threads) : shared_(std::make_unique<Shared>()) {
  if (threads < 2)
    return;
  try {
    shared_->crew.emplace(threads - 1);
  } catch (const std::bad_alloc &) {
    // No helpers: the loop runs on the calling thread.
  }
}

ThreadTeam::~ThreadTeam() = default;

bool ThreadTeam::hasHelpers() const {
  return shared_->crew && shared_->crew->size() > 0;
}

void ThreadTeam::forEachChunk(std::size_t count, std::size_t chunk,
                              const std::function<void(std::size_t, std::size_t)> &fn) {
  Shared &s = *shared_;
  Loop loop(count, chunk, fn);
  // A loop inside a chunk of one of the team's loops would hand the crew a job while it runs
  // one: it runs on the calling thread alone.
  const bool helped = s.crew && count > chunk && !inChunk;
  if (helped)
    s.crew->post(loop);
  loop.work();
  // The helpers are done with the loop before it goes.
  if (helped)
    s.crew->waitForJob();
  loop.finish();
}

void forEachChunkOn(ThreadTeam *team, std::size_t count, std::size_t chunk,
                    const std::function<void(std::size_t, std::size_t)> &fn) {
  if (team != nullptr)
    team->forEachChunk(count, chunk, fn);
  else if (count > 0)
    fn(0, count);
}

void ThreadTeam::forEachBlockInOrder(std::size_t count, std::size_t block, std::size_t chunk,
                                     std::size_t ahead,
                                     const std::function<void(std::size_t, std::size_t)> &compute,
                                     const std::function<void(std::size_t)> &consume) {
  Shared &s = *shared_;
  BlockLoop loop(count, block, chunk, ahead, compute, consume);
  if (!s.used && s.crew && !inChunk)
    s.crew->post(loop);
  s.used = true;
  loop.lead();
  // The helpers go back to the pool with the loop: none may still be reading it.
  s.crew.reset();
  loop.finish();
}

unsigned int teamFor(std::size_t count, std::size_t grain) {
  if (inChunk || omp_in_parallel())
    return 1;
  const std::size_t wanted = std::max<std::size_t>(1, count / std::max<std::size_t>(grain, 1));
  const int available = std::max(1, omp_get_max_threads());
  return static_cast<unsigned int>(std::min<std::size_t>(wanted, std::size_t(available)));
}

HelperThreads helperThreads() {
  Pool &p = pool();
  const std::lock_guard<std::mutex> lock(p.mutex);
  return HelperThreads{p.parked.size(), p.held};
}

void endParkedThreads() {
  Pool &p = pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  // Signalled under the mutex: a parked worker may end, and its condition go, once it is free.
  for (Worker *worker : p.parked) {
    worker->end = true;
    worker->wake.notify_one();
  }
  p.left.wait(lock, [&p] {
    return std::none_of(p.parked.begin(), p.parked.end(), [](Worker *w) { return w->end; });
  });
}

void setParkedThreadLifetime(std::chrono::milliseconds lifetime) {
  Pool &p = pool();
  const std::lock_guard<std::mutex> lock(p.mutex);
  p.lifetime = std::max(lifetime, std::chrono::milliseconds(0));
  // Parked workers look at the new lifetime now.
  for (Worker *worker : p.parked)
    worker->wake.notify_one();
}

// Runs `loop` on the calling thread (through lead(loop)) and on up to threads - 1 helpers, one
// for each of its chunks at most, given back to the pool before loop.finish().
template <class Work, class Lead>
void runOnTeam(Work &loop, std::size_t count, std::size_t chunk, unsigned int threads,
               const Lead &lead) {
  const std::size_t chunks = count / chunk + (count % chunk != 0);
  const std::size_t team = std::min<std::size_t>(threads, chunks);
  std::optional<Crew> crew;
  if (team > 1) {
    try {
      crew.emplace(static_cast<unsigned int>(team - 1));
      crew->post(loop);
    } catch (const std::bad_alloc &) {
      // No helpers: the calling thread does it all.
    }
  }
  lead(loop);
  // The helpers go back to the pool with the loop: none may still be reading it.
  crew.reset();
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
