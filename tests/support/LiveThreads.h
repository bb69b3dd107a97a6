// A test helper shared by the test folders: how many threads the process has, for tests that
// check that no thread is left working, or held, after the work it was taken for.
#pragma once

#include "host/ThreadTeam.h"

#include <chrono>
#include <cstddef>
#include <dirent.h>
#include <thread>

namespace sunburst_test {

// The number of threads this process has now.
inline std::size_t liveThreads() {
  std::size_t count = 0;
  if (DIR *tasks = opendir("/proc/self/task")) {
    while (const dirent *entry = readdir(tasks))
      count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// Whether the process is down to `count` threads at most within ten seconds: an ended thread
// may still be listed for a moment while the kernel finishes its exit, here and when `count`
// was taken.
inline bool threadsDownTo(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (liveThreads() > count) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// threadsDownTo(count) once the helpers parked in the pool are ended. Helpers still held by a
// loop or a team are not ended, so they keep the count up.
inline bool threadsBackTo(std::size_t count) {
  kel::endParkedThreads();
  return threadsDownTo(count);
}

} // namespace sunburst_test
