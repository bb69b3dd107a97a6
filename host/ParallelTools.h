// Parallel loops over index ranges and vectors, on OpenMP with the static schedule: one
// contiguous block of indices per thread, an implicit barrier at the end. Teams are sized to
// the work, so that a small loop runs on the calling thread alone instead of waking (and
// leaving spinning) threads that would each get a handful of iterations.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kel {

// Iterations of a map loop that a thread should have before another one joins.
constexpr std::uint64_t MAP_GRAIN = 32768;

// The team for `count` iterations of `grain` iterations per thread at least: one thread below
// 2 * grain, never more than the OpenMP default.
inline int teamSize(std::uint64_t count, std::uint64_t grain) {
  const std::uint64_t wanted =
      std::max<std::uint64_t>(1, count / std::max<std::uint64_t>(grain, 1));
  return static_cast<int>(
      std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(omp_get_max_threads())));
}

// Calls fn(i) for every i in [0, count), i handed over as unsigned int.
template <class F> void parallelMapIndices(std::uint64_t count, const F &fn) {
  const std::int64_t n = static_cast<std::int64_t>(count);
#pragma omp parallel for schedule(static) num_threads(teamSize(count, MAP_GRAIN))
  for (std::int64_t i = 0; i < n; ++i)
    fn(static_cast<unsigned int>(i));
}

// Calls fn(v[i], i) for every index of v.
template <class T, class F> void parallelMapVectorAndIndices(const std::vector<T> &v, const F &fn) {
  const std::int64_t n = static_cast<std::int64_t>(v.size());
#pragma omp parallel for schedule(static) num_threads(teamSize(v.size(), MAP_GRAIN))
  for (std::int64_t i = 0; i < n; ++i)
    fn(v[static_cast<std::size_t>(i)], static_cast<unsigned int>(i));
}

} // namespace kel

// fn(unsigned int i) for i in [0, COUNT).
#define KEL_PARALLEL_MAP_INDICES(COUNT, FN) ::kel::parallelMapIndices((COUNT), (FN))
// fn(const T& element, unsigned int i) for every element of VECTOR.
#define KEL_PARALLEL_MAP_VECTOR_AND_INDICES(VECTOR, FN)                                            \
  ::kel::parallelMapVectorAndIndices((VECTOR), (FN))
