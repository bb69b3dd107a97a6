// Behaviour of MutableContainer over every stored type: vectors held by pointer and plain
// values held in place, in both storage states, including the switches between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "MutableContainerTestSupport.h"

namespace {

using namespace sunburst_test;
using kel::HashState;
using kel::StorageState;
using kel::VectorState;
// Both bounds read as this value while the store is empty, and set refuses it as an index.
constexpr unsigned NONE = 0xFFFFFFFFu;

// Keeps a store and a plain map in step: put and drop change both, and expectReads compares them.
// Tests that call setAll, replaceDefault or set directly must update stored and def themselves, or
// the later comparisons use a stale reference.
template <class T> class MutableContainerTyped : public ::testing::Test {
protected:
  using Store = kel::MutableContainer<T>;
  static T v(int k) { return Sample<T>::make(k); }
  static constexpr bool byPointer = kel::StoredType<T>::isPointer;

  // Stores v(k) at index i in the store and in the reference.
  void put(unsigned i, int k) {
    // The value must differ from the current default. Otherwise the store would treat the call as
    // a removal while the reference gained an entry, and the counts would part.
    store.set(i, v(k));
    stored[i] = v(k);
  }
  // Storing the default is how a value is removed. This is the unforced form, so a default slot or
  // an absent key leaves the count alone.
  void drop(unsigned i) {
    store.set(i, def);
    stored.erase(i);
  }
  // Every index of [from, to] reads what the reference says, with the right notDefault.
  void expectReads(unsigned from, unsigned to) const {
    // The end is inclusive, so to must stay below NONE: with an unsigned index, i <= NONE would
    // hold for good.
    for (unsigned i = from; i <= to; ++i) {
      auto found = stored.find(i);
      const T &expected = found == stored.end() ? def : found->second;
      // Preset to the wrong answer so that get has to write the flag.
      bool notDefault = found == stored.end();
      EXPECT_EQ(store.get(i), expected) << "index " << i;
      EXPECT_EQ(store.get(i, notDefault), expected) << "index " << i;
      EXPECT_EQ(notDefault, found != stored.end()) << "index " << i;
    }
    // This compares the whole reference, including entries outside [from, to].
    EXPECT_EQ(store.numberOfStoredValues(), stored.size());
  }

  // One value at 0.
  void buildSingleAtZero() { put(0, 0); }
  // VectorState spanning [0, 99] with `count` values at 0 .. count-1.
  void buildDenseVector(unsigned count) {
    // Filling from 0 upwards keeps the queue dense at every step. The removals that follow neither
    // narrow the range nor run the density check, so even 24 values can remain in a queue spanning
    // 100 indices.
    for (unsigned i = 0; i < 100; ++i)
      put(i, int(i % 7));
    for (unsigned i = count; i < 100; ++i)
      drop(i);
  }
  // HashState spanning [0, 99] with `count` values at 0, 99 and 1 .. count-2.
  void buildSparseHash(unsigned count) {
    // The order matters: storing at 99 with one value held gives a limit of 100 / 4 = 25 > 1,
    // which switches to the table before the rest is filled in.
    put(0, 1);
    put(99, 2);
    // The check sees the count before each store. For count 38 the last store finds 37 values, not
    // above 37.5, so the table remains; a count of 39 would already switch back here. The two
    // fixed values make 2 the smallest count.
    for (unsigned i = 1; i + 1 < count; ++i)
      put(i, int(i % 5));
  }

  // The default the store is expected to have; drop and expectReads depend on it.
  T def = T();
  Store store;
  std::map<unsigned, T> stored;
};

using StoredTypes = ::testing::Types<DoubleVec, CoordVec, double, int, Coord, Size>;
TYPED_TEST_SUITE(MutableContainerTyped, StoredTypes);

TYPED_TEST(MutableContainerTyped, NewStoreReadsDefaultEverywhere) {
  // Reading NONE is allowed and gives the default, although storing there is refused.
  for (unsigned i : {0u, 1u, 7u, 100000u, 0xFFFFFFFEu, NONE}) {
    bool notDefault = true;
    EXPECT_EQ(this->store.get(i), this->def);
    EXPECT_EQ(this->store.get(i, notDefault), this->def);
    EXPECT_FALSE(notDefault) << "index " << i;
  }
  EXPECT_EQ(this->store.numberOfStoredValues(), 0u);
  EXPECT_EQ(this->store.storageState(), VectorState);
  EXPECT_EQ(this->store.lowIndex(), NONE);
  EXPECT_EQ(this->store.highIndex(), NONE);
}

TYPED_TEST(MutableContainerTyped, QueueGrowsDownwardWithDefaultSlots) {
  this->put(7, 1);
  EXPECT_EQ(this->store.lowIndex(), 7u);
  EXPECT_EQ(this->store.highIndex(), 7u);
  EXPECT_EQ(this->store.numberOfStoredValues(), 1u);
  // The range grows from [7, 7] to [0, 7], and slots 1 to 6 must read as the default without being
  // counted. Eight indices are too few to start the density check.
  this->put(0, 2);
  EXPECT_EQ(this->store.storageState(), VectorState);
  EXPECT_EQ(this->store.lowIndex(), 0u);
  EXPECT_EQ(this->store.highIndex(), 7u);
  this->expectReads(0, 12);
}

TYPED_TEST(MutableContainerTyped, DensityCheckSwitchesAtItsThresholds) {
  enum Setup { SingleAtZero, DenseVector, SparseHash };
  struct Case {
    const char *name;
    Setup setup;
    // The check uses this number, without the value about to be stored.
    unsigned count; // values held before the triggering store
    unsigned index; // where the triggering store goes
    StorageState expected;
  };
  const Case cases[] = {
      {"span 9 stays a queue", SingleAtZero, 1, 9, VectorState},
      {"span 10 turns to hashing (2.75 > 1)", SingleAtZero, 1, 10, HashState},
      {"24 of 100 turns to hashing", DenseVector, 24, 50, HashState},
      {"25 of 100 stays a queue", DenseVector, 25, 50, VectorState},
      {"24 of 100, index already stored, turns to hashing", DenseVector, 24, 3, HashState},
      {"38 of 100 returns to the queue", SparseHash, 38, 50, VectorState},
      {"37 of 100 stays hashed", SparseHash, 37, 50, HashState},
      {"38 of 100, index already stored, returns to the queue", SparseHash, 38, 3, VectorState},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty queue; setAll also drops the table that an earlier case may
    // have left.
    this->stored.clear();
    this->store.setAll(this->def);
    switch (c.setup) {
    case SingleAtZero:
      this->buildSingleAtZero();
      break;
    case DenseVector:
      this->buildDenseVector(c.count);
      break;
    case SparseHash:
      this->buildSparseHash(c.count);
      break;
    }
    ASSERT_EQ(this->store.numberOfStoredValues(), c.count);
    // Confirms that the setup itself did not cross a threshold, so a later change of state comes
    // from the store under test.
    ASSERT_EQ(this->store.storageState(), c.setup == SparseHash ? HashState : VectorState);
    // Replacing a value at an index already stored leaves the count as it is but still runs the
    // density check, which the cases at index 3 depend on.
    this->put(c.index, 6);
    EXPECT_EQ(this->store.storageState(), c.expected);
    // Reads on past 99 so that indices outside the range are covered too.
    this->expectReads(0, 120);
    // Whatever the state, the bounds cover every stored index.
    EXPECT_LE(this->store.lowIndex(), this->stored.begin()->first);
    EXPECT_GE(this->store.highIndex(), this->stored.rbegin()->first);
  }
}

TYPED_TEST(MutableContainerTyped, RemovalRules) {
  struct Case {
    const char *name;
    StorageState start;
    unsigned index;
    // Passed as the third argument of set. In a queue it lowers the count for an in-range slot
    // even if that slot already holds the default; outside the range, and for an absent key in the
    // table, it changes nothing.
    bool force;
    int countChange;
  };
  // The queue holds [2, 5] with values at 2 and 5; the table holds values at 0 and 50.
  const Case cases[] = {
      {"above the queue range", VectorState, 9, false, 0},
      {"below the queue range, forced", VectorState, 0, true, 0},
      {"default slot in range", VectorState, 3, false, 0},
      {"default slot in range, forced: only the count drops", VectorState, 3, true, -1},
      {"stored slot", VectorState, 5, false, -1},
      {"stored slot, forced: dropped once", VectorState, 5, true, -1},
      {"absent key", HashState, 7, false, 0},
      {"absent key, forced", HashState, 7, true, 0},
      {"stored key", HashState, 50, false, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    this->stored.clear();
    this->store.setAll(this->def);
    if (c.start == VectorState) {
      this->put(2, 1);
      this->put(5, 2);
    } else {
      // Storing at 50 spans 51 indices with one value held, and 12.75 > 1 selects the table.
      this->put(0, 1);
      this->put(50, 2);
    }
    ASSERT_EQ(this->store.storageState(), c.start);
    // Saved because a removal must not move the bounds, even when it takes away the value at one
    // end.
    const unsigned low = this->store.lowIndex(), high = this->store.highIndex();

    this->store.set(c.index, this->def, c.force);
    this->stored.erase(c.index);

    // The count can fall below the number of values really held: forcing slot 3 gives 1 while 2
    // and 5 both remain. For that reason the values are compared one by one below instead of
    // through expectReads, which also checks the count.
    EXPECT_EQ(int(this->store.numberOfStoredValues()), 2 + c.countChange);
    EXPECT_EQ(this->store.storageState(), c.start);
    EXPECT_EQ(this->store.lowIndex(), low);
    EXPECT_EQ(this->store.highIndex(), high);
    bool notDefault = true;
    EXPECT_EQ(this->store.get(c.index, notDefault), this->def);
    EXPECT_FALSE(notDefault);
    for (const auto &[index, value] : this->stored)
      EXPECT_EQ(this->store.get(index), value) << "index " << index;
  }
}

TYPED_TEST(MutableContainerTyped, ForcedRemovalNeverDropsCountBelowZero) {
  this->put(3, 1);
  this->drop(3);
  ASSERT_EQ(this->store.numberOfStoredValues(), 0u);
  // Slot 3 is still in range and holds the default, the case where force lowers the count. At zero
  // an unsigned count would wrap to 4294967295, so it has to stop there.
  this->store.set(3, this->def, true);
  EXPECT_EQ(this->store.numberOfStoredValues(), 0u);
}

TYPED_TEST(MutableContainerTyped, SwitchToHashingRecomputesBoundsThatRemovalsLeftWide) {
  for (unsigned i = 0; i <= 11; ++i)
    this->put(i, int(i));
  // Leaves six values, at 5 to 10, inside a range that is still [0, 11].
  for (unsigned i : {0u, 1u, 2u, 3u, 4u, 11u})
    this->drop(i);
  EXPECT_EQ(this->store.lowIndex(), 0u);
  EXPECT_EQ(this->store.highIndex(), 11u);
  // The span is taken from the old range, so 0..40 is 41 indices. The switch then derives the
  // bounds from the values it finds, which moves the lower one from 0 to 5.
  this->put(40, 3); // limit 10.25 > 6 stored
  EXPECT_EQ(this->store.storageState(), HashState);
  EXPECT_EQ(this->store.lowIndex(), 5u);
  EXPECT_EQ(this->store.highIndex(), 40u);
  this->expectReads(0, 45);
}

TYPED_TEST(MutableContainerTyped, SwitchingAQueueWithoutValuesKeepsOnlyTheNewOne) {
  this->put(0, 1);
  this->drop(0); // one default slot remains, count 0
  // The span 0..20 gives a limit of 5.25 against a count of 0. The switch finds no value to take
  // bounds from, so both come from index 20 alone.
  this->put(20, 2);
  EXPECT_EQ(this->store.storageState(), HashState);
  EXPECT_EQ(this->store.lowIndex(), 20u);
  EXPECT_EQ(this->store.highIndex(), 20u);
  this->expectReads(0, 25);
}

TYPED_TEST(MutableContainerTyped, FindAllValuesFiltersInBothStates) {
  const auto v = [](int k) { return Sample<TypeParam>::make(k); };
  struct Query {
    const char *name;
    TypeParam value;
    bool equal;
    std::vector<unsigned> expected;
  };
  // Queue [3, 6]: v1 at 3 and 6, v2 at 4, slot 5 default (it differs from v1).
  this->put(3, 1);
  // Index 5 is never stored; it becomes a default slot when 6 extends the range.
  this->put(4, 2);
  this->put(6, 1);
  ASSERT_EQ(this->store.storageState(), VectorState);
  // Queue slots are compared by value, default slots included, so slot 5 answers the query for
  // values different from v1. Only a query against the default itself leaves such slots out.
  const Query queueQueries[] = {
      {"equal to v1", v(1), true, {3, 6}},
      {"non-default", this->def, false, {3, 4, 6}},
      {"different from v1", v(1), false, {4, 5}},
      {"equal to a value nowhere", v(9), true, {}},
  };
  for (const Query &q : queueQueries) {
    SCOPED_TRACE(q.name);
    EXPECT_EQ(drain(this->store.findAllValues(q.value, q.equal)), q.expected); // ascending
  }

  this->stored.clear();
  this->store.setAll(this->def);
  this->put(0, 1);
  // A span of 41 against one value switches to the table. At 80 the count of 2 is far below 81 *
  // 0.375, so it stays there.
  this->put(40, 2);
  this->put(80, 1);
  ASSERT_EQ(this->store.storageState(), HashState);
  // The table has no default slots, so the query for values different from v1 yields stored keys
  // only.
  const Query tableQueries[] = {
      {"equal to v1", v(1), true, {0, 80}},
      {"non-default", this->def, false, {0, 40, 80}},
      {"different from v1", v(1), false, {40}},
      {"equal to a value nowhere", v(9), true, {}},
  };
  for (const Query &q : tableQueries) {
    SCOPED_TRACE(q.name);
    std::vector<unsigned> got = drain(this->store.findAllValues(q.value, q.equal));
    std::sort(got.begin(), got.end()); // table order is unspecified
    EXPECT_EQ(got, q.expected);
  }
}

TYPED_TEST(MutableContainerTyped, FindAllValuesOfTheDefault) {
  // Null and an empty iterator are different answers. Asking where the default is gives null,
  // since every index without a value would match; asking for all other values gives an iterator,
  // even if it has nothing to visit.
  EXPECT_EQ(this->store.findAllValues(this->def, true), nullptr);
  kel::IteratorValue *none = this->store.findAllValues(this->def, false);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->hasNext());
  // The caller owns the returned iterator.
  delete none;

  this->put(4, 1);
  // The query follows the current default: v3 now gives null, and the value stored at 4 is gone.
  this->store.setAll(this->v(3));
  EXPECT_EQ(this->store.findAllValues(this->v(3), true), nullptr);
  EXPECT_EQ(drain(this->store.findAllValues(this->v(3), false)), std::vector<unsigned>{});
}

TYPED_TEST(MutableContainerTyped, NextValueFillsTheHolderInBothStates) {
  for (StorageState state : {VectorState, HashState}) {
    SCOPED_TRACE(state == VectorState ? "queue" : "table");
    this->stored.clear();
    this->store.setAll(this->def);
    this->put(2, 1);
    this->put(5, 2);
    // Index 8 keeps the span at 7, too short for a density check. Index 300 makes it 299, and
    // 74.75 > 2 selects the table.
    this->put(state == VectorState ? 8 : 300, 3);
    ASSERT_EQ(this->store.storageState(), state);
    std::unique_ptr<kel::IteratorValue> it(this->store.findAllValues(this->def, false));
    kel::TypedValueContainer<TypeParam> holder;
    std::map<unsigned, TypeParam> seen;
    while (it->hasNext()) {
      // One call returns the index, fills the holder and advances. The holder is reused, so its
      // value is copied out before the next call.
      const unsigned i = it->nextValue(holder);
      seen[i] = holder.value;
    }
    // Comparing maps makes the visiting order irrelevant, as the table needs.
    EXPECT_EQ(seen, this->stored);
  }
}

TYPED_TEST(MutableContainerTyped, NextValueRefusesAForeignHolder) {
  this->put(2, 1);
  this->put(3, 2);
  std::unique_ptr<kel::IteratorValue> it(this->store.findAllValues(this->def, false));
  kel::TypedValueContainer<char> foreign('x');
  ErrorCapture errors;
  // A holder of another type does not stop the iteration: the index is returned and the iterator
  // advances, but the holder keeps its value and an error is reported.
  EXPECT_EQ(it->nextValue(foreign), 2u);
  EXPECT_EQ(foreign.value, 'x');
  EXPECT_NE(errors.text().find("not a TypedValueContainer"), std::string::npos);
  ASSERT_TRUE(it->hasNext());
  EXPECT_EQ(it->next(), 3u);
}

TYPED_TEST(MutableContainerTyped, SetAllResetsEitherState) {
  for (StorageState state : {VectorState, HashState}) {
    SCOPED_TRACE(state == VectorState ? "queue" : "table");
    // The previous pass left v4 as the default.
    this->store.setAll(this->def);
    this->store.set(1, this->v(1));
    // Indices 1 to 3 stay a queue; 1 to 500 give a limit of 125 against one value and become a
    // table.
    this->store.set(state == VectorState ? 3 : 500, this->v(2));
    ASSERT_EQ(this->store.storageState(), state);
    this->store.setAll(this->v(4));
    EXPECT_EQ(this->store.storageState(), VectorState);
    EXPECT_EQ(this->store.numberOfStoredValues(), 0u);
    EXPECT_EQ(this->store.lowIndex(), NONE);
    EXPECT_EQ(this->store.highIndex(), NONE);
    // Covers indices that held a value in one of the states as well as index 0, which never did.
    for (unsigned i : {0u, 1u, 3u, 500u}) {
      bool notDefault = true;
      EXPECT_EQ(this->store.get(i, notDefault), this->v(4));
      EXPECT_FALSE(notDefault);
    }
  }
}

TYPED_TEST(MutableContainerTyped, ReplaceDefaultKeepsStoredValues) {
  for (StorageState state : {VectorState, HashState}) {
    SCOPED_TRACE(state == VectorState ? "queue" : "table");
    this->stored.clear();
    // The first pass ends with v5 as the default, so the second has to restore both the reference
    // and the store.
    this->def = TypeParam();
    this->store.setAll(this->def);
    this->put(2, 1);
    this->put(state == VectorState ? 6 : 600, 2);
    ASSERT_EQ(this->store.storageState(), state);
    const unsigned low = this->store.lowIndex(), high = this->store.highIndex();

    this->store.replaceDefault(this->v(5));
    // Must come after the call and before the next drop or expectReads, both of which use def.
    this->def = this->v(5);
    EXPECT_EQ(this->store.storageState(), state);
    EXPECT_EQ(this->store.lowIndex(), low);
    EXPECT_EQ(this->store.highIndex(), high);
    this->expectReads(0, 8); // in-range default slots now read v5
    EXPECT_EQ(this->store.get(100000), this->v(5));

    // The new default is what removes a value now.
    this->drop(2);
    this->expectReads(0, 8);
  }
}

TYPED_TEST(MutableContainerTyped, ReplaceDefaultByAStoredValueThenForcedRemoval) {
  // The sequence a property uses when its default changes to a value some elements hold.
  this->put(2, 1);
  this->put(4, 2);
  // The new default equals the value at index 2, yet no stored value is touched.
  this->store.replaceDefault(this->v(1));
  bool notDefault = false;
  EXPECT_EQ(this->store.get(2, notDefault), this->v(1));
  // A held-by-pointer copy stays a stored value; an in-place one is told apart only by value.
  EXPECT_EQ(notDefault, this->byPointer);
  // Index 2 still counts, even for in-place types where it can no longer be told from a default
  // slot.
  EXPECT_EQ(this->store.numberOfStoredValues(), 2u);
  // Force is what makes the count right for in-place types: slot 2 looks like a default slot
  // there, and an unforced removal would leave the count at 2. For types held by pointer the copy
  // is released and counted off once.
  this->store.set(2, this->v(1), true);
  EXPECT_EQ(this->store.numberOfStoredValues(), 1u);
  EXPECT_EQ(this->store.get(2, notDefault), this->v(1));
  EXPECT_FALSE(notDefault);
  EXPECT_EQ(this->store.get(4), this->v(2));
}

// The same fixture over the types held by pointer, for what only they promise.
template <class T> class MutableContainerByPointer : public MutableContainerTyped<T> {};
using PointerTypes = ::testing::Types<DoubleVec, CoordVec>;
TYPED_TEST_SUITE(MutableContainerByPointer, PointerTypes);

TYPED_TEST(MutableContainerByPointer, ReferencesToStoredCopiesSurviveSwitches) {
  for (unsigned i = 0; i < 12; ++i)
    this->put(i, int(i));
  // A reference into the store, not a copy; the address checks below need it to stay valid through
  // both switches.
  const TypeParam &kept = this->store.get(3);
  // The limit is 201 / 4 = 50.25, well above the 12 values held.
  this->put(200, 1); // 12 of 201 -> hashing
  ASSERT_EQ(this->store.storageState(), HashState);
  EXPECT_EQ(&this->store.get(3), &kept);
  // The table starts this loop with 13 values and needs more than 75.375. The store at 138 is the
  // first to find 76, so it makes the switch, and the remaining stores go to the queue.
  for (unsigned i = 12; i < 200; i += 2) // past 0.375 of 201 -> back to the queue
    this->put(i, 2);
  ASSERT_EQ(this->store.storageState(), VectorState);
  EXPECT_EQ(&this->store.get(3), &kept);
  EXPECT_EQ(kept, this->v(3));
  this->expectReads(0, 201);
}

TYPED_TEST(MutableContainerTyped, InvalidIndexIsRefused) {
  struct Case {
    const char *name;
    bool removal;
  };
  for (const Case &c : {Case{"store", false}, Case{"removal", true}}) {
    SCOPED_TRACE(c.name);
    ErrorCapture errors;
    // Goes straight to set, because put would add the refused index to the reference. Force is on,
    // so the removal case also shows that it does not get round the refusal.
    this->store.set(NONE, c.removal ? this->def : this->v(1), true);
    EXPECT_NE(errors.text().find("4294967295"), std::string::npos) << errors.text();
    EXPECT_EQ(this->store.numberOfStoredValues(), 0u);
    EXPECT_EQ(this->store.highIndex(), NONE);
    EXPECT_EQ(this->store.get(NONE), this->def);
  }
}

TYPED_TEST(MutableContainerTyped, StateGuardReportsAndFallsBack) {
  using Store = kel::MutableContainer<TypeParam>;
  using Access = kel::MutableContainerTestAccess<TypeParam>;
  // Plain locals that the lambdas below capture by reference; they must outlive the cases.
  const TypeParam def = this->def, v1 = this->v(1), v7 = this->v(7);
  struct Case {
    const char *operation;
    std::function<void(Store &)> call;  // runs on a store whose state is corrupt
    std::function<void(Store &)> after; // checks, with the state mended again
  };
  const Case cases[] = {
      {"get", [&](Store &s) { EXPECT_EQ(s.get(3), def); },
       [&](Store &s) { EXPECT_EQ(s.get(3), v1); }},
      {"get",
       [&](Store &s) {
         bool notDefault = true;
         EXPECT_EQ(s.get(3, notDefault), def);
         EXPECT_FALSE(notDefault);
       },
       [](Store &) {}},
      {"set", [&](Store &s) { s.set(4, v7); },
       [&](Store &s) {
         // The refused store left nothing behind: index 4 reads the default and only the value at
         // 3 is counted.
         EXPECT_EQ(s.get(4), def);
         EXPECT_EQ(s.numberOfStoredValues(), 1u);
       }},
      {"findAllValues", [&](Store &s) { EXPECT_EQ(s.findAllValues(def, false), nullptr); },
       [](Store &) {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.operation);
    // A separate store for each case keeps the corrupted state away from the fixture's own store.
    Store store;
    store.set(3, v1);
    ErrorCapture errors;
    // 7 is neither of the two states, so each operation has to take its fallback path.
    Access::setState(store, 7);
    c.call(store);
    // Has to happen before the store goes out of scope: with a bad state the destructor would
    // report as well and would not release the value at 3.
    Access::setState(store, VectorState);
    c.after(store);
    const std::string text = errors.text();
    const std::string tail = "unexpected state value (serious bug)\n";
    // Keeps the subtractions below from wrapping when the text is too short.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // One report per call. The store at 4 spans only two indices, so no density check adds a
    // second line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    const std::string signature = text.substr(0, text.size() - tail.size());
    EXPECT_NE(signature.find(std::string("::") + c.operation + "("), std::string::npos)
        << signature;
    EXPECT_NE(signature.find("MutableContainer<"), std::string::npos) << signature;
  }
}

TYPED_TEST(MutableContainerTyped, StateGuardOfAWideSetReportsTheDensityCheckThenTheSet) {
  using Access = kel::MutableContainerTestAccess<TypeParam>;
  kel::MutableContainer<TypeParam> store;
  store.set(3, this->v(1));
  ErrorCapture errors;
  Access::setState(store, 7);
  // The density check reports first and returns, then set reaches its own guard, so one call
  // writes two lines.
  store.set(13, this->v(7)); // spans 3..13: 11 indices, so the density check runs
  Access::setState(store, VectorState);
  const std::string text = errors.text();
  const std::string tail = "unexpected state value (serious bug)\n";
  const std::size_t compressAt = text.find("::compress(");
  const std::size_t setAt = text.find("::set(");
  ASSERT_NE(compressAt, std::string::npos) << text;
  ASSERT_NE(setAt, std::string::npos) << text;
  EXPECT_LT(compressAt, setAt) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  const std::size_t firstLineEnd = text.find('\n');
  EXPECT_LT(compressAt, firstLineEnd);
  EXPECT_GT(setAt, firstLineEnd);
  // The tail includes its newline, so it must end exactly one character past firstLineEnd.
  EXPECT_EQ(text.compare(firstLineEnd + 1 - tail.size(), tail.size(), tail), 0) << text;
  EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << text;
  EXPECT_EQ(store.get(13), this->def);
  EXPECT_EQ(store.numberOfStoredValues(), 1u);

  ErrorCapture narrow; // spans 3..4: no density check, only set's own line
  Access::setState(store, 7);
  store.set(4, this->v(7));
  // Together with the store at 4 this makes two lines, one from each set.
  store.set(3, this->def); // a removal: no density check either
  Access::setState(store, VectorState);
  const std::string narrowText = narrow.text();
  EXPECT_EQ(narrowText.find("::compress("), std::string::npos) << narrowText;
  EXPECT_EQ(std::count(narrowText.begin(), narrowText.end(), '\n'), 2) << narrowText;
  EXPECT_EQ(store.get(3), this->v(1));
}

TYPED_TEST(MutableContainerTyped, StateGuardInSetAllAndDestruction) {
  using Store = kel::MutableContainer<TypeParam>;
  using Access = kel::MutableContainerTestAccess<TypeParam>;
  ErrorCapture errors;
  {
    // Only default slots remain, so the guard's refusal to release values leaks nothing.
    auto store = std::make_unique<Store>();
    store->set(3, this->v(1));
    // Leaves a default slot at 3 and no stored value.
    store->set(3, this->def);
    Access::setState(*store, 2);
    store->setAll(this->v(7));
    EXPECT_NE(errors.text().find("::setAll("), std::string::npos) << errors.text();
    // After reporting, setAll still finishes the reset: the state is valid again and the new
    // default is in place.
    EXPECT_EQ(store->storageState(), VectorState);
    EXPECT_EQ(store->get(3), this->v(7));
    store->set(5, this->v(2)); // usable again
    EXPECT_EQ(store->get(5), this->v(2));
    store->set(5, this->v(7)); // a removal: the new default is v7
    Access::setState(*store, 2);
    // Runs the destructor while the capture is still active, so its report lands in the same text.
    store.reset();
  }
  const std::string text = errors.text();
  EXPECT_NE(text.find("::~MutableContainer("), std::string::npos) << text;
  // One line from setAll and one from the destructor; the calls made in a valid state added none.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// ---- Value equality of the two vector instantiations -----------------------------------

TEST(MutableContainerCoord, ToleranceDecidesWhatIsARemoval) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *name;
    Coord stored;
    bool kept;
  };
  const Case cases[] = {
      {"0.0003 off: equal to the default", Coord(0.0003f, 0.f, 0.f), false},
      {"0.00034 off: equal", Coord(0.f, 0.00034f, 0.f), false},
      {"0.00035 off: different", Coord(0.f, 0.f, 0.00035f), true},
      {"0.0004 off: different", Coord(0.0004f, 0.f, 0.f), true},
      {"-0.0004 off: different", Coord(-0.0004f, 0.f, 0.f), true},
      {"NaN component: matches anything", Coord(nan, 0.f, 0.f), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The same value is tried as the only element of a vector and as a plain point, since both
    // must follow the same tolerance.
    kel::MutableContainer<CoordVec> vectors;
    vectors.setAll(CoordVec{Coord(0.f, 0.f, 0.f)});
    vectors.set(1, CoordVec{c.stored});
    EXPECT_EQ(vectors.numberOfStoredValues(), c.kept ? 1u : 0u);

    kel::MutableContainer<Coord> points; // default (0, 0, 0)
    points.set(1, c.stored);
    EXPECT_EQ(points.numberOfStoredValues(), c.kept ? 1u : 0u);
  }
}

TEST(MutableContainerCoord, LengthsAlwaysDiffer) {
  kel::MutableContainer<CoordVec> store; // default []
  store.set(1, CoordVec{Coord(0.f, 0.f, 0.f)});
  EXPECT_EQ(store.numberOfStoredValues(), 1u);
  store.setAll(CoordVec{Coord(0.f, 0.f, 0.f)});
  // An empty vector is an ordinary value once the default has an element, so this replaces the
  // copy at 1 instead of removing it.
  store.set(1, CoordVec{});
  EXPECT_EQ(store.numberOfStoredValues(), 1u);
  bool notDefault = false;
  EXPECT_TRUE(store.get(1, notDefault).empty());
  EXPECT_TRUE(notDefault);
}

TEST(MutableContainerCoord, NaNComponentMatchesInFindAllValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  kel::MutableContainer<CoordVec> store;
  store.setAll(CoordVec{Coord(0.f, 0.f, 0.f)});
  store.set(2, CoordVec{Coord(5.f, 7.f, 0.f)});
  store.set(3, CoordVec{Coord(5.f, 8.f, 0.f)});
  // NaN matches any first component, so the second one decides: 7 selects index 2 and rules out
  // both index 3 and the default.
  EXPECT_EQ(drain(store.findAllValues(CoordVec{Coord(nan, 7.f, 0.f)}, true)),
            std::vector<unsigned>{2});
  // The differences of 0.0002 and 0.0003 are within the tolerance, so index 3 matches.
  EXPECT_EQ(drain(store.findAllValues(CoordVec{Coord(5.0002f, 8.0003f, 0.f)}, true)),
            std::vector<unsigned>{3});
}

TEST(MutableContainerDoubleVector, NaNIsNeverEqual) {
  const DoubleVec withNaN = Sample<DoubleVec>::nan();
  kel::MutableContainer<DoubleVec> store;
  store.set(1, withNaN);
  store.set(1, withNaN); // replaces the copy, still one value
  EXPECT_EQ(store.numberOfStoredValues(), 1u);
  // The iterator exists because the value differs from the default, but it visits nothing: a
  // vector with NaN does not even equal its own stored copy.
  kel::IteratorValue *matches = store.findAllValues(withNaN, true);
  ASSERT_NE(matches, nullptr);
  EXPECT_EQ(drain(matches), std::vector<unsigned>{});

  // A NaN default is no removal value either: storing it stores a copy.
  store.setAll(withNaN);
  store.set(2, withNaN);
  EXPECT_EQ(store.numberOfStoredValues(), 1u);
  bool notDefault = false;
  store.get(2, notDefault);
  EXPECT_TRUE(notDefault);
  // Not null even though this is the default, because the comparison with it fails as well.
  kel::IteratorValue *again = store.findAllValues(withNaN, true);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(drain(again), std::vector<unsigned>{});
}

} // namespace
