// Worker threads at start-up, sized to an address-space limit when there is one, or left to
// start when first needed for a small input file.
#include "WorkerThreads.h"
#include "read/InputFile.h"

#include <algorithm>
#include <omp.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sunburst_cli {

namespace {

// Under an address-space limit, one worker thread per this much of it: each thread's stack
// takes its share (8 MB by default), and the input needs the rest.
constexpr unsigned long long ADDRESS_SPACE_PER_THREAD = 64ull << 20;
// And one allocator arena per this much: an arena's first heap reserves 64 MB.
constexpr unsigned long long ADDRESS_SPACE_PER_ARENA = 512ull << 20;

// The address-space limit of this process in bytes; 0 when there is none.
unsigned long long addressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 0;
  return limit.rlim_cur;
}

// How many of `available` fit into `limit` at `each` apiece: at least one.
int shareOf(unsigned long long limit, unsigned long long each, int available) {
  return static_cast<int>(std::clamp<unsigned long long>(limit / each, 1, available));
}

void fitToAddressSpaceLimit(unsigned long long limit) {
  if (limit == 0)
    return;
  const int threads = shareOf(limit, ADDRESS_SPACE_PER_THREAD, omp_get_max_threads());
  omp_set_num_threads(threads);
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, shareOf(limit, ADDRESS_SPACE_PER_ARENA, threads));
#endif
}

} // namespace

bool threadsStartBeforeReading(std::optional<std::uint64_t> inputBytes, bool limited) {
  return limited || !isSmallInputFile(inputBytes);
}

void startWorkerThreads(std::optional<std::uint64_t> inputBytes) {
  const unsigned long long limit = addressSpaceLimit();
  fitToAddressSpaceLimit(limit);
  if (!threadsStartBeforeReading(inputBytes, limit != 0))
    return;
  // An empty region is left out by the compiler, and no thread would start: each one counts
  // itself in.
  int started = 0;
#pragma omp parallel reduction(+ : started)
  started += 1;
  (void)started;
}

} // namespace sunburst_cli
