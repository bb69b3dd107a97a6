// A loop over chunks of an index range run by threads started for it and ended with it: when the
// call returns no thread is left behind, so none spins or sleeps waiting for work that may never
// come, whatever wait policy the host's OpenMP runtime follows.
#pragma once

#include <cstddef>
#include <functional>

namespace kel {

// The team for `count` items when each thread should have `grain` items at least: one thread
// below 2 * grain, never more than OpenMP's thread count (omp_get_max_threads(), which follows
// OMP_NUM_THREADS and omp_set_num_threads), and one inside an OpenMP parallel region or inside a
// chunk of forEachChunk, whose threads are busy already.
unsigned int teamFor(std::size_t count, std::size_t grain);

// Calls fn(begin, end) for consecutive chunks of `chunk` indices (the last one shorter) that
// cover [0, count), each chunk once, handed out in order to whichever thread is free: the
// calling thread and up to threads - 1 others, started here with small stacks and joined before
// the return. A thread that cannot be started leaves its share to the others. When fn throws,
// chunks not yet begun are skipped and the first exception is rethrown once every thread has
// ended. Precondition: chunk > 0.
void forEachChunk(std::size_t count, std::size_t chunk, unsigned int threads,
                  const std::function<void(std::size_t, std::size_t)> &fn);

} // namespace kel
