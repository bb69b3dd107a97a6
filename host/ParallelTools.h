// Parallel loops over index ranges and vectors, on OpenMP with the static schedule: one
// contiguous block of indices per thread, an implicit barrier at the end.
#pragma once

#include <cstdint>
#include <vector>

namespace kel {

// Calls fn(i) for every i in [0, count), i handed over as unsigned int.
template <class F>
void parallelMapIndices(std::uint64_t count, const F &fn) {
  const std::int64_t n = static_cast<std::int64_t>(count);
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < n; ++i) fn(static_cast<unsigned int>(i));
}

// Calls fn(v[i], i) for every index of v.
template <class T, class F>
void parallelMapVectorAndIndices(const std::vector<T> &v, const F &fn) {
  const std::int64_t n = static_cast<std::int64_t>(v.size());
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < n; ++i) fn(v[static_cast<std::size_t>(i)], static_cast<unsigned int>(i));
}

} // namespace kel

// fn(unsigned int i) for i in [0, COUNT).
#define KEL_PARALLEL_MAP_INDICES(COUNT, FN) ::kel::parallelMapIndices((COUNT), (FN))
// fn(const T& element, unsigned int i) for every element of VECTOR.
#define KEL_PARALLEL_MAP_VECTOR_AND_INDICES(VECTOR, FN) \
  ::kel::parallelMapVectorAndIndices((VECTOR), (FN))
