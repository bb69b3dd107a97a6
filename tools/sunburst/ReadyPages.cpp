// Ready pages through madvise(MADV_POPULATE_WRITE), one call per part of the block.
#include "ReadyPages.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace sunburst_cli {

namespace {

// Blocks from this size on are made ready; below it the threads would cost more than they save.
constexpr std::size_t READY_FROM = std::size_t(8) << 20;
// Parts per block: several per thread, so that threads that start late still find work.
constexpr long PARTS = 64;

} // namespace

void readyPages(const void *begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes < READY_FROM)
    return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
  if (last <= first)
    return;
  const std::uintptr_t step = ((last - first) / PARTS + page - 1) / page * page;
#pragma omp parallel for schedule(dynamic, 1)
  for (long k = 0; k < PARTS; ++k) {
    const std::uintptr_t from = first + static_cast<std::uintptr_t>(k) * step;
    if (from < last)
      (void)::madvise(reinterpret_cast<void *>(from), std::min(last, from + step) - from,
                      MADV_POPULATE_WRITE); // a system without it leaves the pages to fault
  }
#else
  (void)begin;
  (void)bytes;
#endif
}

} // namespace sunburst_cli
