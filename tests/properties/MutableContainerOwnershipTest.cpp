// Ownership and exception safety of MutableContainer: values that count their copies and
// lifetimes show leaks, double releases and hidden copies; values whose copy fails show that
// a failed operation leaves the store as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "MutableContainerTestSupport.h"

namespace {

using kel::HashState;
using kel::StorageState;
using kel::VectorState;

// An element that counts live instances and copies, and fails its copy on request.
struct Tally {
  static long live;
  static long copies;
  static long failAfter; // copies left before one throws; negative: never

  int v;
  explicit Tally(int x = 0) : v(x) { ++live; }
  Tally(const Tally &o) : v(o.v) {
    mayFail();
    ++live;
    ++copies;
  }
  Tally &operator=(const Tally &o) {
    mayFail();
    v = o.v;
    ++copies;
    return *this;
  }
  ~Tally() { --live; }
  bool operator==(const Tally &o) const { return v == o.v; }
  static void mayFail() {
    if (failAfter == 0) {
      failAfter = -1;
      throw std::bad_alloc();
    }
    if (failAfter > 0)
      --failAfter;
  }
};
long Tally::live = 0;
long Tally::copies = 0;
long Tally::failAfter = -1;
std::ostream &operator<<(std::ostream &os, const Tally &t) {
  return os << 'T' << t.v;
}

using TallyVec = std::vector<Tally>;
using Store = kel::MutableContainer<TallyVec>;

// A value of `length` elements, all k.
TallyVec val(int k, std::size_t length = 2) {
  return TallyVec(length, Tally(k));
}

// What a store holds, read back index by index.
struct Snapshot {
  StorageState state;
  unsigned low, high, count;
  std::map<unsigned, std::pair<TallyVec, bool>> reads;

  static Snapshot of(const Store &s, unsigned upTo) {
    Snapshot snap{s.storageState(), s.lowIndex(), s.highIndex(), s.numberOfStoredValues(), {}};
    for (unsigned i = 0; i <= upTo; ++i) {
      bool notDefault = false;
      const TallyVec &value = s.get(i, notDefault);
      snap.reads[i] = {value, notDefault};
    }
    return snap;
  }
  bool operator==(const Snapshot &o) const {
    return state == o.state && low == o.low && high == o.high && count == o.count &&
           reads == o.reads;
  }
};

class MutableContainerOwnership : public ::testing::Test {
protected:
  void SetUp() override {
    Tally::live = 0;
    Tally::copies = 0;
    Tally::failAfter = -1;
  }
  void TearDown() override {
    Tally::failAfter = -1;
    EXPECT_EQ(Tally::live, 0) << "elements leaked or released twice";
  }
};

TEST_F(MutableContainerOwnership, StoreHoldsExactlyOneCopyPerValueThroughEveryOperation) {
  Store store;
  std::size_t defaultLength = 0;
  // Every stored value has 2 elements; the default has defaultLength; nothing else is alive.
  const auto expectHeld = [&](const char *when) {
    EXPECT_EQ(Tally::live, long(2 * store.numberOfStoredValues() + defaultLength)) << when;
  };

  for (unsigned i = 0; i < 30; ++i)
    store.set(i, val(int(i)));
  expectHeld("dense queue");
  for (unsigned i = 0; i < 30; i += 3)
    store.set(i, val(int(i) + 100)); // replacing releases the old copy
  expectHeld("after replacing");
  store.set(5000, val(1));
  ASSERT_EQ(store.storageState(), HashState);
  expectHeld("after switching to hashing");
  for (unsigned i = 4990; i < 5000; ++i)
    store.set(i, val(2));
  store.set(4995, val(3));
  store.set(20, TallyVec{}); // removal in the table
  expectHeld("stores and removals in the table");

  store.replaceDefault(val(7, 3));
  defaultLength = 3;
  expectHeld("after replaceDefault in the table");
  store.setAll(val(8, 4));
  defaultLength = 4;
  ASSERT_EQ(Tally::live, 4);
  for (unsigned i = 0; i < 20; ++i)
    store.set(i, val(int(i)));
  store.set(10, val(8, 4)); // removal in the queue
  store.replaceDefault(val(9, 1));
  defaultLength = 1;
  expectHeld("after replaceDefault in the queue");
  for (unsigned i = 100; i < 2000; i += 17)
    store.set(i, val(4));
  for (unsigned i = 20; i < 2000; i += 2)
    store.set(i, val(5));
  EXPECT_EQ(store.storageState(), VectorState);
  expectHeld("after switching back and forth");
  // Destruction at the end of the test body releases the rest (checked in TearDown).
}

TEST_F(MutableContainerOwnership, SwitchesAndDefaultSlotsCopyNoValue) {
  Store store;
  const TallyVec value = val(1);
  const TallyVec other = val(2);
  const TallyVec wideDefault = val(0, 5);
  long before = Tally::copies;
  store.setAll(wideDefault);
  EXPECT_EQ(Tally::copies - before, 5) << "one copy of the default";

  before = Tally::copies;
  store.set(0, value);
  store.set(9, value); // eight default slots in between
  EXPECT_EQ(Tally::copies - before, 4) << "only the two stored copies";

  before = Tally::copies;
  store.set(300, other);
  ASSERT_EQ(store.storageState(), HashState);
  EXPECT_EQ(Tally::copies - before, 2) << "the switch moved the existing copies";

  for (unsigned i = 10; store.storageState() == HashState; ++i) {
    before = Tally::copies;
    store.set(i, value);
    EXPECT_EQ(Tally::copies - before, 2) << "storing at " << i << ", the switch back included";
  }

  before = Tally::copies;
  EXPECT_EQ(store.get(50), value);
  std::unique_ptr<kel::IteratorValue> it(store.findAllValues(wideDefault, false));
  unsigned visited = 0;
  while (it->hasNext()) {
    it->next();
    ++visited;
  }
  EXPECT_EQ(visited, store.numberOfStoredValues());
  EXPECT_EQ(Tally::copies - before, 5) << "reads copy nothing; the iterator copies its wanted";
}

TEST_F(MutableContainerOwnership, FailedCopyLeavesTheStoreAsItWas) {
  struct Case {
    const char *name;
    std::function<void(Store &)> op;
  };
  const Case cases[] = {
      {"set at a new index", [](Store &s) { s.set(7, val(3)); }},
      {"set at a stored index", [](Store &s) { s.set(2, val(3)); }},
      {"set far away (a queue would switch)", [](Store &s) { s.set(900, val(3)); }},
      {"setAll", [](Store &s) { s.setAll(val(3)); }},
      {"replaceDefault", [](Store &s) { s.replaceDefault(val(3)); }},
      {"findAllValues", [](Store &s) { delete s.findAllValues(val(3), true); }},
  };
  for (StorageState state : {VectorState, HashState}) {
    for (const Case &c : cases) {
      for (long failAfter : {0L, 1L}) { // the first or the second element copy fails
        SCOPED_TRACE(std::string(c.name) +
                     (state == VectorState ? " in the queue" : " in the table") + ", copy " +
                     std::to_string(failAfter + 1) + " fails");
        Store store;
        store.setAll(val(0, 1));
        store.set(2, val(1));
        store.set(5, val(2));
        if (state == HashState)
          store.set(400, val(2));
        ASSERT_EQ(store.storageState(), state);
        const Snapshot before = Snapshot::of(store, 410);
        Tally::failAfter = failAfter + 2; // making val(3) itself copies its fill element twice
        EXPECT_THROW(c.op(store), std::bad_alloc);
        Tally::failAfter = -1;
        EXPECT_TRUE(Snapshot::of(store, 410) == before);
        store.set(7, val(4)); // still usable
        EXPECT_EQ(store.get(7), val(4));
      }
    }
  }
}

TEST_F(MutableContainerOwnership, FailedNextValueDoesNotAdvance) {
  Store store;
  store.set(2, val(1, 3));
  store.set(4, val(2, 3));
  std::unique_ptr<kel::IteratorValue> it(store.findAllValues(TallyVec{}, false));
  kel::TypedValueContainer<TallyVec> holder;
  Tally::failAfter = 1;
  EXPECT_THROW(it->nextValue(holder), std::bad_alloc);
  ASSERT_TRUE(it->hasNext());
  EXPECT_EQ(it->nextValue(holder), 2u);
  EXPECT_EQ(holder.value, val(1, 3));
  EXPECT_EQ(it->nextValue(holder), 4u);
  EXPECT_FALSE(it->hasNext());
}

// An in-place value whose copy fails for one chosen value: in-place values are copied when
// the storage switches, so this makes the switch itself fail midway.
struct Brittle {
  static int poison; // copying a Brittle with this v throws; 0: never
  int v = 0;
  Brittle(int x = 0) : v(x) {}
  Brittle(const Brittle &o) : v(o.v) { check(o); }
  Brittle &operator=(const Brittle &o) {
    check(o);
    v = o.v;
    return *this;
  }
  bool operator==(const Brittle &o) const { return v == o.v; }
  static void check(const Brittle &o) {
    if (poison != 0 && o.v == poison)
      throw std::bad_alloc();
  }
};
int Brittle::poison = 0;

TEST(MutableContainerSwitchFailure, StoreKeepsItsStateAndValues) {
  struct Case {
    const char *name;
    StorageState from;
  };
  for (const Case &c : {Case{"queue to table", VectorState}, Case{"table to queue", HashState}}) {
    SCOPED_TRACE(c.name);
    kel::MutableContainer<Brittle> store;
    std::vector<std::pair<unsigned, int>> order; // insertion order decides the state
    if (c.from == VectorState) {
      for (unsigned i = 0; i < 12; ++i)
        order.emplace_back(i, int(i) + 1);
    } else {
      order = {{0, 1}, {99, 2}};
      for (unsigned i = 1; i <= 36; ++i)
        order.emplace_back(i, int(i) + 10);
    }
    std::map<unsigned, int> expected;
    for (const auto &[index, v] : order) {
      store.set(index, Brittle(v));
      expected[index] = v;
    }
    ASSERT_EQ(store.storageState(), c.from);
    const unsigned low = store.lowIndex(), high = store.highIndex();

    Brittle::poison = c.from == VectorState ? 5 : 20; // a stored value
    const unsigned trigger = c.from == VectorState ? 200 : 50;
    EXPECT_THROW(store.set(trigger, Brittle(77)), std::bad_alloc);
    Brittle::poison = 0;

    EXPECT_EQ(store.storageState(), c.from);
    EXPECT_EQ(store.lowIndex(), low);
    EXPECT_EQ(store.highIndex(), high);
    EXPECT_EQ(store.numberOfStoredValues(), expected.size());
    for (unsigned i = 0; i <= 210; ++i) {
      auto found = expected.find(i);
      EXPECT_EQ(store.get(i).v, found == expected.end() ? 0 : found->second) << "index " << i;
    }
    store.set(trigger, Brittle(77)); // the switch goes through once copies work again
    EXPECT_NE(store.storageState(), c.from);
    EXPECT_EQ(store.get(trigger).v, 77);
    EXPECT_EQ(store.get(3).v, expected[3]);
  }
}

} // namespace
