// The per-element value store: writing and reading every index of a dense range (the queue
// state) and a sparse scattering of indices (the hash state), for both vector value kinds.
#include "host/Vector.h"
#include "properties/MutableContainer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

template <class T> T sample(unsigned i);
template <> std::vector<double> sample(unsigned i) {
  return {double(i), 1.5, 2.5, 3.5};
}
template <> std::vector<kel::Coord> sample(unsigned i) {
  return {kel::Coord(float(i), 1.f, 0.f), kel::Coord(2.f, float(i), 0.f)};
}

// Dense: indices 0..n-1; sparse: every 64th index, which keeps fewer than a quarter of the
// span stored and so the store in its hash state.
unsigned stride(bool sparse) {
  return sparse ? 64 : 1;
}

template <class T> void setValues(benchmark::State &state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  const bool sparse = state.range(1) != 0;
  const T value = sample<T>(7);
  for (auto _ : state) {
    kel::MutableContainer<T> store;
    for (unsigned k = 0; k < n; ++k)
      store.set(k * stride(sparse), value);
    benchmark::DoNotOptimize(store.numberOfStoredValues());
    if (store.storageState() != (sparse ? kel::HashState : kel::VectorState))
      state.SkipWithError("the store is not in the intended state");
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(sparse ? "hash state" : "vector state");
}

template <class T> void getValues(benchmark::State &state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  const bool sparse = state.range(1) != 0;
  kel::MutableContainer<T> store;
  for (unsigned k = 0; k < n; ++k)
    store.set(k * stride(sparse), sample<T>(k));
  if (store.storageState() != (sparse ? kel::HashState : kel::VectorState))
    state.SkipWithError("the store is not in the intended state");
  for (auto _ : state) {
    std::size_t total = 0;
    for (unsigned k = 0; k < n; ++k)
      total += store.get(k * stride(sparse)).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(sparse ? "hash state" : "vector state");
}

void storeArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "sparse"});
  for (int sparse : {0, 1})
    b->Args({100000, sparse});
}

BENCHMARK_TEMPLATE(setValues, std::vector<double>)->Apply(storeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(setValues, std::vector<kel::Coord>)
    ->Apply(storeArgs)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(getValues, std::vector<double>)->Apply(storeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(getValues, std::vector<kel::Coord>)
    ->Apply(storeArgs)
    ->Unit(benchmark::kMillisecond);

} // namespace
