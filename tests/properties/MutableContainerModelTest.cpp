// Randomised check of MutableContainer against a plain std::map model: long fixed-seed runs of
// stores, removals and default changes that drive the store through many switches both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "MutableContainerTestSupport.h"

namespace {

using namespace sunburst_test;
using kel::HashState;
using kel::VectorState;

// What the store must read as: the stored values and the default.
template <class T> struct Model {
  std::map<unsigned, T> stored;
  T def = T();

  // A value equal to the default erases the entry, so an index set to the default and one never
  // set look the same here.
  void set(unsigned i, const T &v) {
    if (v == def)
      stored.erase(i);
    else
      stored[i] = v;
  }
  // The map walks its keys in ascending order, so the result can be compared directly with a
  // sorted answer. Indices without an entry are left out even where the default would satisfy the
  // query.
  std::vector<unsigned> matching(const T &v, bool equal) const {
    std::vector<unsigned> out;
    for (const auto &[index, value] : stored)
      if ((value == v) == equal)
        out.push_back(index);
    return out;
  }
};

template <class T> class MutableContainerModel : public ::testing::Test {
protected:
  static constexpr bool byPointer = kel::StoredType<T>::isPointer;

  ::testing::AssertionResult reads(unsigned i) const {
    auto found = model.stored.find(i);
    const T &expected = found == model.stored.end() ? model.def : found->second;
    // Starts as the opposite of the right answer, so a get that leaves the flag untouched is
    // caught too.
    bool notDefault = found == model.stored.end();
    const T &got = store.get(i, notDefault);
    if (!(got == expected) || !(store.get(i) == expected))
      return ::testing::AssertionFailure() << "index " << i << " reads a wrong value";
    if (notDefault != (found != model.stored.end()))
      return ::testing::AssertionFailure() << "index " << i << " has a wrong notDefault";
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult everything(std::mt19937 &rng) const {
    if (store.numberOfStoredValues() != model.stored.size())
      return ::testing::AssertionFailure()
             << "count " << store.numberOfStoredValues() << ", model " << model.stored.size();
    for (const auto &entry : model.stored)
      if (auto r = reads(entry.first); !r)
        return r;
    // Removals may leave the bounds wider than the stored indices, so they need only cover them.
    if (!model.stored.empty() && (store.lowIndex() > model.stored.begin()->first ||
                                  store.highIndex() < model.stored.rbegin()->first))
      return ::testing::AssertionFailure() << "bounds do not cover the stored indices";
    const T probe = Sample<T>::make(int(rng() % 6));
    struct Query {
      T value;
      bool equal;
    };
    // The model can answer both queries from its entries alone. A query for values different from
    // the probe could also yield default slots inside the queue's range, which the model does not
    // track.
    for (const Query &q : {Query{model.def, false}, Query{probe, true}}) {
      std::vector<unsigned> got = drain(store.findAllValues(q.value, q.equal));
      if (q.equal && q.value == model.def)
        continue; // null by design
      if (store.storageState() == VectorState && !std::is_sorted(got.begin(), got.end()))
        return ::testing::AssertionFailure() << "queue iteration not ascending";
      // The table promises no order, while the model answers in ascending order.
      std::sort(got.begin(), got.end());
      if (got != model.matching(q.value, q.equal))
        return ::testing::AssertionFailure()
               << "findAllValues(" << (q.equal ? "v, true" : "default, false")
               << ") yields other indices";
    }
    return ::testing::AssertionSuccess();
  }

  kel::MutableContainer<T> store;
  Model<T> model;
};

using ModelTypes = ::testing::Types<DoubleVec, CoordVec, double, int, Coord>;
TYPED_TEST_SUITE(MutableContainerModel, ModelTypes);

TYPED_TEST(MutableContainerModel, AgreesWithAMapOverThousandsOfOperations) {
  for (unsigned seed : {1u, 7u, 2024u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // The fixture lives through all three seeds, so store and model both go back to an empty start
    // here.
    this->store.setAll(TypeParam());
    this->model = Model<TypeParam>();
    unsigned toHash = 0, toQueue = 0;
    unsigned base = 0, span = 64;
    const unsigned spans[] = {16, 64, 400, 5000};
    // About one draw in 1000 gives 0xFFFFFFFE, the largest index below the refused 0xFFFFFFFF, and
    // another one gives 0. The rest fall in the current window, [base, base + span).
    const auto anyIndex = [&]() -> unsigned {
      const unsigned r = rng() % 1000;
      if (r == 0)
        return 0xFFFFFFFEu;
      if (r == 1)
        return 0;
      return base + rng() % span;
    };

    for (int op = 0; op < 6000; ++op) {
      if (op % 250 == 0) { // move and resize the window the indices come from
        // Narrow windows fill up and favour the queue, while 5000 indices stay thinly filled and
        // favour the table.
        span = spans[rng() % 4];
        base = rng() % 3 == 0 ? 0 : rng() % 100000;
      }
      const auto before = this->store.storageState();
      const unsigned r = rng() % 100;
      const TypeParam value = Sample<TypeParam>::make(int(rng() % 6));
      if (r < 50) {
        const unsigned i = anyIndex();
        this->store.set(i, value);
        this->model.set(i, value);
      } else if (r < 78) {
        unsigned i = anyIndex();
        // Half of these removals aim at an index that holds a value, because a random index in a
        // wide window would mostly miss.
        if (!this->model.stored.empty() && rng() % 2) {
          auto it = this->model.stored.begin();
          std::advance(it, rng() % this->model.stored.size());
          i = it->first;
        }
        this->store.set(i, this->model.def);
        this->model.set(i, this->model.def);
      } else if (r < 80) {
        const TypeParam fresh = rng() % 2 ? value : TypeParam();
        this->store.setAll(fresh);
        this->model.stored.clear();
        this->model.def = fresh;
      } else if (r < 83 && TestFixture::byPointer) {
        // In-place values cannot keep a stored copy equal to the default apart from it.
        this->store.replaceDefault(value);
        // Only the default changes: entries equal to it stay in the model, just as the store keeps
        // its copies and goes on counting them.
        this->model.def = value;
      } else {
        for (int k = 0; k < 4; ++k)
          ASSERT_TRUE(this->reads(anyIndex())) << "op " << op;
      }
      const auto after = this->store.storageState();
      // Only the branch that stores values (r below 50) counts. A setAll on a table also ends in
      // the queue state, but says nothing about the density thresholds.
      toHash += before == VectorState && after == HashState && r < 50;
      toQueue += before == HashState && after == VectorState && r < 50;
      // The full comparison walks every entry, so it runs on each 50th operation and right after
      // any change of state, where a lost value would first show.
      if (op % 50 == 0 || before != after) {
        ASSERT_TRUE(this->everything(rng)) << "op " << op;
      }
    }
    // The last operation is number 5999, which is no multiple of 50, so the final state needs its
    // own check.
    ASSERT_TRUE(this->everything(rng));
    // The run is only worth something if it crossed the thresholds both ways.
    EXPECT_GT(toHash, 5u);
    EXPECT_GT(toQueue, 5u);
  }
}

} // namespace
