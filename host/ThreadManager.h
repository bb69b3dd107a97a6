// Small per-thread numbers that index per-thread data without locks.
#pragma once

namespace kel {

class ThreadManager {
public:
  // Upper bound (exclusive) of thread numbers.
  static constexpr unsigned int MAX_THREADS = 128;
  // This thread's number: below MAX_THREADS, distinct among threads alive at the same time,
  // 0 for the first thread that asks (normally the main thread). A number is freed when its
  // thread ends. A thread that asks while all MAX_THREADS numbers are held waits until one is
  // freed (reported once on error() per shortage) rather than share a number.
  static unsigned int getThreadNumber();
};

} // namespace kel
