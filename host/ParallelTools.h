// Parallel loops over index ranges and vectors: the indices cut into as many contiguous blocks as
// the team has threads, each block run by one thread, on the calling thread and helpers of the
// pool (host/ThreadTeam.h), which sleep once it ends, so that none is left spinning afterwards.
// Teams are sized to the work: a small loop runs on the calling thread alone instead of waking
// threads that would each get a handful of iterations.
#pragma once

#include "ThreadTeam.h"

#include <cstddef>
#include <vector>

namespace kel {

// Iterations of a map loop that a thread should have before another one joins.
constexpr std::size_t MAP_GRAIN = 32768;

// Calls fn(i) for every i in [0, count), i handed over as unsigned int, in blocks of
// ceil(count / teamFor(count, MAP_GRAIN)) indices. An exception thrown by fn is rethrown once
// every thread has ended; blocks not begun by then are skipped.
template <class F> void parallelMapIndices(std::size_t count, const F &fn) {
  const unsigned int team = teamFor(count, MAP_GRAIN);
  const std::size_t block = count == 0 ? 1 : (count + team - 1) / team;
  forEachChunk(count, block, team, [&fn](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      fn(static_cast<unsigned int>(i));
  });
}

// Calls fn(v[i], i) for every index of v.
template <class T, class F> void parallelMapVectorAndIndices(const std::vector<T> &v, const F &fn) {
  parallelMapIndices(v.size(), [&v, &fn](unsigned int i) { fn(v[i], i); });
}

} // namespace kel

// fn(unsigned int i) for i in [0, COUNT).
#define KEL_PARALLEL_MAP_INDICES(COUNT, FN) ::kel::parallelMapIndices((COUNT), (FN))
// fn(const T& element, unsigned int i) for every element of VECTOR.
#define KEL_PARALLEL_MAP_VECTOR_AND_INDICES(VECTOR, FN)                                            \
  ::kel::parallelMapVectorAndIndices((VECTOR), (FN))
