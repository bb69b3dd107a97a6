// Thread numbers: each thread takes the lowest free number at its first request and gives it
// back when it ends.
#include "ThreadManager.h"

#include "Streams.h"

#include <bitset>
#include <condition_variable>
#include <mutex>
#include <new>
#include <ostream>

namespace kel {

namespace {

struct NumberRegistry {
  std::mutex mutex;
  std::condition_variable released;
  std::bitset<ThreadManager::MAX_THREADS> taken;
  bool overflowReported = false;
};

NumberRegistry &registry() {
  // Built in place and never destroyed: a thread may end, and give its number back, after
  // static destruction has begun.
  alignas(NumberRegistry) static unsigned char storage[sizeof(NumberRegistry)];
  static NumberRegistry *numbers = new (storage) NumberRegistry;
  return *numbers;
}

// The number of the thread that owns this object, held for the thread's lifetime.
class ThreadNumber {
public:
  ThreadNumber() {
    NumberRegistry &r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    // Two live threads never share a number: with every number taken, the newcomer waits
    // until a thread ends rather than get a number that is in use or out of range.
    if (r.taken.all() && !r.overflowReported) {
      r.overflowReported = true;
      error() << "more than " << ThreadManager::MAX_THREADS
              << " threads asked for a thread number; the extra ones wait for a thread to end"
              << std::endl;
    }
    r.released.wait(lock, [&r] { return !r.taken.all(); });
    value = 0;
    while (r.taken.test(value))
      ++value;
    r.taken.set(value);
  }
  ~ThreadNumber() {
    NumberRegistry &r = registry();
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.taken.reset(value);
      r.overflowReported = false; // a later shortage is reported again
    }
    r.released.notify_one();
  }
  ThreadNumber(const ThreadNumber &) = delete;
  ThreadNumber &operator=(const ThreadNumber &) = delete;

  unsigned int value;
};

} // namespace

unsigned int ThreadManager::getThreadNumber() {
  thread_local const ThreadNumber number;
  return number.value;
}

} // namespace kel
