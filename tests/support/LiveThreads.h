// A test helper shared by the test folders: how many threads the process has, for tests that
// check that no thread outlives the work it was started for.
#pragma once

#include <cstddef>
#include <dirent.h>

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

} // namespace sunburst_test
