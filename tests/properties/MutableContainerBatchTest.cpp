// setInOrder, the same values handed over in parts (InOrderParts, on their own or with the
// index work shared) and setNext, against the single stores they stand for: five stores get the
// same history (stores, removals, forced removals, default changes), then one gets the values
// one set() at a time and each other one its own way; all must end in the same state, bounds,
// count and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include "MutableContainerTestSupport.h"
#include "host/Element.h"

namespace {

using namespace sunburst_test;
using kel::HashState;
using kel::VectorState;

// Whether `got` ends in the state, bounds and count of `want` and holds what it holds at every
// index of [from, to].
template <class T>
::testing::AssertionResult sameEnd(const kel::MutableContainer<T> &got,
                                   const kel::MutableContainer<T> &want, unsigned from,
                                   unsigned to) {
  if (got.storageState() != want.storageState() || got.lowIndex() != want.lowIndex() ||
      got.highIndex() != want.highIndex() ||
      got.numberOfStoredValues() != want.numberOfStoredValues())
    return ::testing::AssertionFailure()
           << "state/low/high/count " << got.storageState() << "/" << got.lowIndex() << "/"
           << got.highIndex() << "/" << got.numberOfStoredValues() << " against "
           << want.storageState() << "/" << want.lowIndex() << "/" << want.highIndex() << "/"
           << want.numberOfStoredValues();
  for (unsigned i = from; i <= to; ++i) {
    bool a = false, b = false;
    if (!(got.get(i, a) == want.get(i, b)) || a != b)
      return ::testing::AssertionFailure() << "index " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

template <class T> class MutableContainerBatch : public ::testing::Test {
protected:
  // The same random history on every store, leaving them in either state.
  void history(std::mt19937 &rng, unsigned base, unsigned span, int steps) {
    for (int op = 0; op < steps; ++op) {
      const unsigned i = base + rng() % span;
      const unsigned r = rng() % 10;
      const T value = Sample<T>::make(int(rng() % 5));
      for (kel::MutableContainer<T> *store : {&single, &batch, &parts, &next, &shared}) {
        if (r < 6)
          store->set(i, value);
        else if (r < 8)
          store->set(i, defaultValue);
        else if (r < 9)
          store->set(i, defaultValue, true);
        else if (kel::StoredType<T>::isPointer)
          store->replaceDefault(Sample<T>::make(int(r + op) % 5));
      }
      if (r >= 9 && kel::StoredType<T>::isPointer)
        defaultValue = Sample<T>::make(int(r + op) % 5);
    }
  }

  // Writes `values` at `indices`: one store one by one, one in one batch, one in parts of
  // random sizes, one in such parts at shared ids, one through setNext (values held in place:
  // setEachNext, which goes through setNext where its stretches end).
  void write(const std::vector<unsigned> &indices, std::vector<T> values, std::mt19937 &rng) {
    std::vector<kel::node> order;
    for (unsigned i : indices)
      order.push_back(kel::node(i));
    for (std::size_t k = 0; k < indices.size(); ++k) {
      single.set(indices[k], values[k]);
      if constexpr (kel::StoredType<T>::isPointer)
        next.setNext(indices[k], values[k]);
    }
    if constexpr (!kel::StoredType<T>::isPointer)
      next.setEachNext(order, values);
    std::vector<T> copy = values, sharedCopy = values;
    batch.setInOrder(indices.data(), values.data(), indices.size());
    typename kel::MutableContainer<T>::InOrderParts inParts(parts);
    for (std::size_t k = 0; k < copy.size();) {
      const std::size_t n = std::min<std::size_t>(copy.size() - k, 1 + rng() % 300);
      inParts.take(copy.data() + k, n);
      k += n;
    }
    inParts.store(indices.data());
    kel::BatchIndices ids(order);
    typename kel::MutableContainer<T>::InOrderParts sharedParts(shared);
    for (std::size_t k = 0; k < sharedCopy.size();) {
      const std::size_t n = std::min<std::size_t>(sharedCopy.size() - k, 1 + rng() % 300);
      sharedParts.take(sharedCopy.data() + k, n, ids);
      k += n;
    }
    sharedParts.store(ids);
  }

  // Whether batch, parts, shared and next each hold what single holds in [from, to].
  ::testing::AssertionResult same(unsigned from, unsigned to) const {
    for (const kel::MutableContainer<T> *store : {&batch, &parts, &shared, &next}) {
      const char *name = store == &batch    ? "setInOrder"
                         : store == &parts  ? "parts"
                         : store == &shared ? "shared parts"
                                            : "setNext";
      ::testing::AssertionResult result = sameAs(*store, from, to);
      if (!result)
        return result << " (" << name << ")";
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult sameAs(const kel::MutableContainer<T> &batch, unsigned from,
                                    unsigned to) const {
    ::testing::AssertionResult end = sameEnd(batch, single, from, to);
    if (!end)
      return end;
    std::vector<unsigned> x = drain(batch.findAllValues(defaultValue, false));
    std::vector<unsigned> y = drain(single.findAllValues(defaultValue, false));
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    if (x != y)
      return ::testing::AssertionFailure() << "the stored indices differ";
    return ::testing::AssertionSuccess();
  }

  kel::MutableContainer<T> single, batch, parts, next, shared;
  T defaultValue = T();
};

using BatchTypes = ::testing::Types<DoubleVec, CoordVec, double, Coord>;
TYPED_TEST_SUITE(MutableContainerBatch, BatchTypes);

// Shuffled windows (as creation-order ids come in a pre-order), ascending runs, sparse and
// repeated indices, after histories that leave every state: the single stores switch many
// times, the batch must land where they do.
TYPED_TEST(MutableContainerBatch, EndsWhereTheSingleStoresEnd) {
  int switchingBatches = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (auto *store : {&this->single, &this->batch, &this->parts, &this->next, &this->shared})
      store->setAll(TypeParam());
    this->defaultValue = TypeParam();
    const unsigned base = seed % 3 == 0 ? 0 : rng() % 5000;
    const unsigned span = 20 + rng() % 3000;
    this->history(rng, base, span, int(seed % 4) * 40);

    std::vector<unsigned> indices(1 + rng() % 2000);
    switch (seed % 4) {
    case 0: // a permutation of a window
      std::iota(indices.begin(), indices.end(), base + rng() % 100);
      std::shuffle(indices.begin(), indices.end(), rng);
      break;
    case 1: // ascending
      std::iota(indices.begin(), indices.end(), base);
      break;
    case 2: // sparse
      for (unsigned &i : indices)
        i = rng() % 1000000;
      break;
    default: // repeats within a small window
      for (unsigned &i : indices)
        i = base + rng() % 40;
    }
    std::vector<TypeParam> values;
    for (std::size_t k = 0; k < indices.size(); ++k)
      values.push_back(Sample<TypeParam>::make(int(rng() % 5)));
    kel::MutableContainer<TypeParam> probe;
    for (std::size_t k = 0; k < indices.size(); ++k) {
      const auto s = probe.storageState();
      probe.set(indices[k], values[k]);
      switchingBatches += s != probe.storageState();
    }
    this->write(indices, values, rng);
    const unsigned low = std::min(base, *std::min_element(indices.begin(), indices.end()));
    const unsigned high = std::max(base + span, *std::max_element(indices.begin(), indices.end()));
    ASSERT_TRUE(this->same(low, std::min(high, low + 20000)));
  }
  // Worth something only if the single stores switched on the way.
  EXPECT_GT(switchingBatches, 10);
}

// A run of consecutive indices into an empty store becomes its queue as it stands; the stores
// must then go on alike (a store below the run, one far beyond it that may switch).
TYPED_TEST(MutableContainerBatch, RunsIntoAnEmptyStoreEndWhereTheSingleStoresEnd) {
  struct Run {
    unsigned first, count;
  };
  for (const Run run : {Run{0, 1}, Run{0, 600}, Run{7, 300}, Run{0xFFFFFFF0u, 15}}) {
    SCOPED_TRACE("run from " + std::to_string(run.first) + ", " + std::to_string(run.count));
    std::mt19937 rng(run.count);
    for (auto *store : {&this->single, &this->batch, &this->parts, &this->next, &this->shared})
      store->setAll(TypeParam());
    this->defaultValue = TypeParam();
    std::vector<unsigned> indices(run.count);
    std::iota(indices.begin(), indices.end(), run.first);
    std::vector<TypeParam> values;
    for (unsigned k = 0; k < run.count; ++k)
      values.push_back(Sample<TypeParam>::make(int(k % 5)));
    this->write(indices, values, rng);
    const unsigned last = run.first + (run.count - 1);
    ASSERT_TRUE(this->same(run.first, last));
    const unsigned below = run.first >= 3 ? run.first - 3 : last + 1;
    const std::vector<unsigned> more{below, last < 5000000 ? last * 5 + 100 : run.first + 1};
    this->write(more, {Sample<TypeParam>::make(1), Sample<TypeParam>::make(2)}, rng);
    ASSERT_TRUE(this->same(std::min(below, run.first), std::max(more[1], last)));
  }
}

// Shuffled indices into an empty store, the commonest batch after a run (creation-order ids
// in a pre-order): each index once, whose copies go straight to their slots of the new queue
// (on a team of threads when they are many), and the near misses (an index twice, holes, an
// outlier the stores end in a table for).
TYPED_TEST(MutableContainerBatch, ShuffledIndicesIntoAnEmptyStoreEndWhereTheSingleStoresEnd) {
  struct Shuffle {
    const char *name;
    unsigned first, count;
    // Applied to the window [first, first + count) after shuffling it.
    std::function<void(std::vector<unsigned> &)> change;
  };
  const auto asIs = [](std::vector<unsigned> &) {};
  const Shuffle shuffles[] = {
      {"two indices", 40, 2, asIs},
      {"a window", 0, 700, asIs},
      {"a window far up", 0xFFFFF000u, 900, asIs},
      {"a window with one index twice, one missing", 3, 500,
       [](std::vector<unsigned> &v) { v[7] = v[300]; }},
      {"a window with one index twice, the window one wider", 3, 500,
       [](std::vector<unsigned> &v) { v.push_back(v[11]); }},
      {"a window with every third index missing", 10, 900,
       [](std::vector<unsigned> &v) {
         v.erase(std::remove_if(v.begin(), v.end(), [](unsigned i) { return i % 3 == 0; }),
                 v.end());
       }},
      {"a window with one far outlier, sparse enough to end in a table", 0, 400,
       [](std::vector<unsigned> &v) { v.push_back(5000); }},
      {"a window after two stores that leave a table, dense enough to stay one", 1, 300,
       [](std::vector<unsigned> &v) {
         v.insert(v.begin(), {0, 1000});
       }},
      // Large enough for the copies to be placed on a team of threads.
      {"a large window", 7, 140000, asIs},
      {"a large window with every seventh index missing", 0, 160000,
       [](std::vector<unsigned> &v) {
         v.erase(std::remove_if(v.begin(), v.end(), [](unsigned i) { return i % 7 == 3; }),
                 v.end());
       }},
  };
  for (const Shuffle &c : shuffles) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(c.count);
    for (auto *store : {&this->single, &this->batch, &this->parts, &this->next, &this->shared})
      store->setAll(TypeParam());
    this->defaultValue = TypeParam();
    std::vector<unsigned> indices(c.count);
    std::iota(indices.begin(), indices.end(), c.first);
    std::shuffle(indices.begin(), indices.end(), rng);
    c.change(indices);
    std::vector<TypeParam> values;
    for (std::size_t k = 0; k < indices.size(); ++k)
      values.push_back(Sample<TypeParam>::make(int(k % 5)));
    this->write(indices, values, rng);
    const unsigned low = *std::min_element(indices.begin(), indices.end());
    const unsigned high = *std::max_element(indices.begin(), indices.end());
    ASSERT_TRUE(this->same(low, high));
  }
}

// Removals never switch, so a queue emptied by them stays one, too sparse to be kept: the first
// store into it switches to hashing, and a batch into its slots must do the same.
TYPED_TEST(MutableContainerBatch, AQueueThinnedByRemovalsSwitchesAtTheFirstStoreIntoIt) {
  std::mt19937 rng(7);
  for (auto *store : {&this->single, &this->batch, &this->parts, &this->next, &this->shared}) {
    for (unsigned i = 100; i < 1100; ++i)
      store->set(i, Sample<TypeParam>::make(1 + int(i % 3)));
    for (unsigned i = 100; i < 1100; ++i)
      if (i % 50 != 0)
        store->set(i, this->defaultValue);
  }
  ASSERT_EQ(this->single.storageState(), VectorState);
  std::vector<unsigned> indices;
  std::vector<TypeParam> values;
  for (unsigned i = 300; i < 340; ++i) {
    indices.push_back(i);
    values.push_back(Sample<TypeParam>::make(1 + int(i % 4)));
  }
  this->write(indices, values, rng);
  EXPECT_EQ(this->single.storageState(), HashState);
  EXPECT_TRUE(this->same(90, 1110));
}

// A batch holding the default (a removal) is the single stores themselves.
TYPED_TEST(MutableContainerBatch, ABatchWithRemovalsEndsWhereTheSingleStoresEnd) {
  std::mt19937 rng(99);
  this->history(rng, 0, 200, 150);
  std::vector<unsigned> indices;
  std::vector<TypeParam> values;
  for (int k = 0; k < 300; ++k) {
    indices.push_back(rng() % 400);
    values.push_back(k % 7 == 0 ? this->defaultValue : Sample<TypeParam>::make(k % 5));
  }
  this->write(indices, values, rng);
  ASSERT_TRUE(this->same(0, 400));
}

// Values of type T for indices, stored through parts at `shared`, one set() at a time in a
// second store; both stores start from `before` single stores. Whether they end alike.
template <class T>
::testing::AssertionResult sharedEndsLikeSingle(kel::BatchIndices &shared,
                                                const std::vector<unsigned> &before) {
  kel::MutableContainer<T> parted, single;
  for (unsigned i : before) {
    parted.set(i, Sample<T>::make(0));
    single.set(i, Sample<T>::make(0));
  }
  std::vector<T> values;
  for (std::size_t k = 0; k < shared.ids.size(); ++k)
    values.push_back(Sample<T>::make(1 + int(k % 4)));
  for (std::size_t k = 0; k < values.size(); ++k)
    single.set(shared.ids[k], values[k]);
  typename kel::MutableContainer<T>::InOrderParts parts(parted);
  parts.take(values.data(), values.size());
  parts.store(shared);
  // The values are compared over the first 5001 indices of the span (none when it is empty).
  const unsigned low = single.lowIndex();
  if (low == kel::MutableContainer<T>::NO_INDEX)
    return sameEnd(parted, single, 1, 0);
  return sameEnd(parted, single, low, std::min(single.highIndex(), low + 5000u));
}

// Stores of two value types and of every starting state share the index work of one order: the
// empty ones take the replay the first of them left, the others work out their own, and each
// ends where its single stores end.
TEST(MutableContainerBatchShared, EveryStoreEndsWhereItsSingleStoresEnd) {
  struct Order {
    const char *name;
    std::vector<unsigned> ids;
  };
  std::vector<unsigned> window(600), repeat(400), outlier(300), run(500);
  std::iota(window.begin(), window.end(), 20u);
  std::shuffle(window.begin(), window.end(), std::mt19937(1));
  std::iota(repeat.begin(), repeat.end(), 0u);
  std::shuffle(repeat.begin(), repeat.end(), std::mt19937(2));
  repeat[9] = repeat[200];
  std::iota(outlier.begin(), outlier.end(), 0u);
  std::shuffle(outlier.begin(), outlier.end(), std::mt19937(3));
  outlier.push_back(5000);
  std::iota(run.begin(), run.end(), 7u);
  const Order orders[] = {{"a shuffled window", window},
                          {"a window with an index twice", repeat},
                          {"a window and an outlier that ends in a table", outlier},
                          {"a run", run}};
  // Single stores before the batch: none, a few in the window's range, a few far beyond it.
  const std::vector<std::vector<unsigned>> befores{{}, {3, 5, 8}, {90000, 90010, 90100}};
  for (const Order &o : orders) {
    SCOPED_TRACE(o.name);
    std::vector<kel::node> order;
    for (unsigned id : o.ids)
      order.push_back(kel::node(id));
    kel::BatchIndices shared(order);
    ASSERT_EQ(shared.ids, o.ids);
    for (const std::vector<unsigned> &before : befores) {
      SCOPED_TRACE("after " + std::to_string(before.size()) + " single stores");
      EXPECT_TRUE(sharedEndsLikeSingle<DoubleVec>(shared, before));
      EXPECT_TRUE(sharedEndsLikeSingle<CoordVec>(shared, before));
    }
    EXPECT_TRUE(shared.replay.known) << "no empty store left its replay";
  }
}

// The values are compared with the default as they are taken; a default replaced before
// store(), by one of the values taken before or after, must still count as it would for the
// single stores.
TEST(MutableContainerBatchValues, ADefaultReplacedAfterTheTakesIsTheOneStoredAgainst) {
  for (const bool withIds : {false, true})
    for (int replacement : {2, 3}) {
      SCOPED_TRACE("the default becomes the value taken " + std::to_string(replacement) +
                   (replacement == 2 ? "nd" : "rd") + (withIds ? ", ids shared" : ""));
      const std::vector<unsigned> indices{5, 3, 9, 4};
      kel::BatchIndices ids(std::vector<kel::node>(indices.begin(), indices.end()));
      std::vector<DoubleVec> values;
      for (int k = 1; k <= 4; ++k)
        values.push_back(Sample<DoubleVec>::make(k));
      const DoubleVec replaced = values[std::size_t(replacement - 1)];
      kel::MutableContainer<DoubleVec> parted, single;
      single.replaceDefault(replaced);
      for (std::size_t k = 0; k < indices.size(); ++k)
        single.set(indices[k], values[k]);
      kel::MutableContainer<DoubleVec>::InOrderParts parts(parted);
      if (withIds) {
        parts.take(values.data(), 2, ids);
        parted.replaceDefault(replaced);
        parts.take(values.data() + 2, 2, ids);
        parts.store(ids);
      } else {
        parts.take(values.data(), 2);
        parted.replaceDefault(replaced);
        parts.take(values.data() + 2, 2);
        parts.store(indices.data());
      }
      EXPECT_EQ(parted.storageState(), single.storageState());
      EXPECT_EQ(parted.lowIndex(), single.lowIndex());
      EXPECT_EQ(parted.highIndex(), single.highIndex());
      EXPECT_EQ(parted.numberOfStoredValues(), single.numberOfStoredValues());
      for (unsigned i = 0; i <= 10; ++i) {
        bool a = false, b = false;
        EXPECT_EQ(parted.get(i, a), single.get(i, b)) << "index " << i;
        EXPECT_EQ(a, b) << "index " << i;
      }
    }
}

TEST(MutableContainerBatchValues, StoredValuesAreTheBatchsOwnMovedIn) {
  kel::MutableContainer<DoubleVec> store;
  std::vector<DoubleVec> values{{1.0, 2.0}, {3.0}};
  const double *first = values[0].data();
  const unsigned indices[] = {4, 2};
  store.setInOrder(indices, values.data(), 2);
  EXPECT_EQ(store.get(4).data(), first) << "the value was copied, not moved in";
  EXPECT_EQ(store.get(2), DoubleVec{3.0});
  EXPECT_EQ(store.numberOfStoredValues(), 2u);
}

} // namespace
