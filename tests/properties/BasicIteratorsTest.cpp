// The element iterators: id-to-handle wrapping, the graph filter, the pooled equal-value walks
// with their listening registration, and their behaviour when memory runs out midway.
#include "properties/BasicIterators.h"

#include "PropertyTestSupport.h"
#include "host/ThreadManager.h"
#include "host/Vector.h"
#include "support/AllocationFailure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

using kel::Coord;
using kel::edge;
using kel::Graph;
using kel::MutableContainer;
using kel::node;
using kel::SGraphEdgeIterator;
using kel::SGraphNodeIterator;
using sunburst_test::drainIds;
using sunburst_test::SmallGraph;

namespace {

using Doubles = std::vector<double>;
using Coords = std::vector<Coord>;

// Taking the ids by value means the move empties only the parameter, so a list passed from a test
// table stays intact.
kel::Iterator<unsigned int> *rawIds(std::vector<unsigned int> ids) {
  return new kel::VectorIterator<unsigned int>(std::move(ids));
}

TEST(UINTIterator, YieldsTheSourceIdsAsHandles) {
  EXPECT_EQ(drainIds(new kel::UINTIterator<node>(rawIds({3, 1, 4}))),
            (std::vector<unsigned int>{3, 1, 4}));
  EXPECT_EQ(drainIds(new kel::UINTIterator<edge>(rawIds({7}))), (std::vector<unsigned int>{7}));
  EXPECT_TRUE(drainIds(new kel::UINTIterator<node>(rawIds({}))).empty());
}

TEST(GraphEltIterator, KeepsOnlyTheElementsOfItsGraph) {
  SmallGraph g;
  Graph empty;
  const unsigned int n0 = g.n[0].id, n1 = g.n[1].id, n2 = g.n[2].id, n4 = g.n[4].id;
  struct Case {
    const char *what;
    std::vector<unsigned int> source;
    const Graph *filter;
    std::vector<unsigned int> expected;
  };
  // Id 99 belongs to none of the graphs here: a null filter lets it through, while any graph
  // rejects it. In the sub-graph row n0 and n4 drop out, and n2 comes before n1 because the source
  // order is kept.
  const std::vector<Case> cases = {
      {"null graph keeps everything, in order", {n4, 99, n0}, nullptr, {n4, 99, n0}},
      {"graph holding none of them", {n0, n4, 99}, &empty, {}},
      {"sub-graph in the middle", {n0, n2, n4, n1}, g.sub, {n2, n1}},
      {"rejected last element ends the walk", {n1, n4}, g.sub, {n1}},
      {"rejected first elements are skipped", {99, n0, n1}, &g.root, {n0, n1}},
      {"empty source", {}, &g.root, {}},
  };
  for (const Case &c : cases) {
    auto *it = new GraphEltIterator<node>(new kel::UINTIterator<node>(rawIds(c.source)), c.filter);
    // Asking before any element is taken shows that rejected ids are skipped ahead of time. For
    // {n0, n4, 99} against the empty graph, an answer taken straight from the source would be
    // true.
    if (c.expected.empty()) {
      EXPECT_FALSE(it->hasNext()) << c.what;
    }
    EXPECT_EQ(drainIds(it), c.expected) << c.what;
  }

  // The edge form asks the graph about edges, not nodes.
  auto *edges = new GraphEltIterator<edge>(
      new kel::UINTIterator<edge>(rawIds({g.e[0].id, g.e[1].id, g.e[2].id})), g.sub);
  EXPECT_EQ(drainIds(edges), (std::vector<unsigned int>{g.e[1].id}));
}

// A small graph with a node store whose default is the empty vector.
struct EqualValueWalkTest : ::testing::Test {
  SmallGraph g;
  MutableContainer<Doubles> doubles;
  MutableContainer<Coords> coords;
  // Sets the defaults before each test, so a node that a test never sets reads as the empty
  // vector.
  void SetUp() override {
    doubles.setAll(Doubles{});
    coords.setAll(Coords{});
  }
  template <class V>
  std::vector<unsigned int> walk(const Graph *graph, const MutableContainer<V> &values,
                                 const V &wanted) {
    return drainIds(new SGraphNodeIterator<V>(graph, values, wanted));
  }
};

TEST_F(EqualValueWalkTest, YieldsTheNodesWhoseValueEqualsTheWantedOneInGraphOrder) {
  // Node 3 is set before node 1, yet the walk must give 1 and then 3, so the order cannot come
  // from the order of insertion.
  doubles.set(g.n[3].id, {1.0});
  doubles.set(g.n[1].id, {1.0});
  doubles.set(g.n[2].id, {2.0});
  EXPECT_EQ(walk(&g.root, doubles, Doubles{1.0}),
            (std::vector<unsigned int>{g.n[1].id, g.n[3].id}));
  // Node 3 holds 1.0 as well but lies outside the sub-graph, so only node 1 is left.
  EXPECT_EQ(walk(g.sub, doubles, Doubles{1.0}), (std::vector<unsigned int>{g.n[1].id}));
  // The default is matched through the graph, so only the graph's own default nodes come.
  EXPECT_EQ(walk(&g.root, doubles, Doubles{}), (std::vector<unsigned int>{g.n[0].id, g.n[4].id}));
}

TEST_F(EqualValueWalkTest, WithNoMatchHasNoNextAtOnce) {
  doubles.set(g.n[0].id, {1.0});
  // The temporary holding 5.0 is gone once this statement ends, so the iterator must rely on its
  // own copy of the wanted value.
  auto *it = new SGraphNodeIterator<Doubles>(&g.root, doubles, Doubles{5.0});
  EXPECT_FALSE(it->hasNext());
  delete it;
}

TEST_F(EqualValueWalkTest, EveryNodeMatchesTheDefaultOfAnUntouchedStore) {
  std::vector<unsigned int> all;
  for (node n : g.root.nodeArray())
    all.push_back(n.id);
  EXPECT_EQ(walk(&g.root, doubles, Doubles{}), all);
}

TEST_F(EqualValueWalkTest, NaNMatchesNothingAmongDoubles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  doubles.set(g.n[2].id, {nan});
  // NaN differs from itself and vectors compare element by element, so even the value just stored
  // is not found.
  EXPECT_TRUE(walk(&g.root, doubles, Doubles{nan}).empty());
}

TEST_F(EqualValueWalkTest, CoordsMatchWithinTheirTolerance) {
  coords.set(g.n[2].id, {Coord(1.0f, 2.0f, 3.0f)});
  // The two checks bracket the tolerance: an x that is off by about 0.0001 still matches, one that
  // is off by about 0.001 does not.
  EXPECT_EQ(walk(&g.root, coords, Coords{Coord(1.0001f, 2.0f, 3.0f)}),
            (std::vector<unsigned int>{g.n[2].id}));
  EXPECT_TRUE(walk(&g.root, coords, Coords{Coord(1.001f, 2.0f, 3.0f)}).empty());
}

TEST_F(EqualValueWalkTest, EdgeWalkYieldsMatchingEdgesWithoutListening) {
  MutableContainer<Doubles> edgeValues;
  edgeValues.setAll(Doubles{});
  edgeValues.set(g.e[2].id, {4.0});
  auto *it = new SGraphEdgeIterator<Doubles>(&g.root, edgeValues, Doubles{4.0});
  // Checked while the iterator is still alive, since a count of 0 after its deletion would prove
  // nothing.
  EXPECT_EQ(g.root.listeningIteratorCount(), 0u);
  EXPECT_EQ(drainIds(it), (std::vector<unsigned int>{g.e[2].id}));
  EXPECT_EQ(drainIds(new SGraphEdgeIterator<Doubles>(g.sub, edgeValues, Doubles{})),
            (std::vector<unsigned int>{g.e[1].id}));
}

TEST_F(EqualValueWalkTest, NodeWalkListensToItsGraphUntilDeleted) {
  auto *first = new SGraphNodeIterator<Doubles>(g.sub, doubles, Doubles{});
  // The two walks have different value types but register with the same graph, and they count for
  // the sub-graph alone, not for its root.
  auto *second = new SGraphNodeIterator<Coords>(g.sub, coords, Coords{});
  EXPECT_EQ(g.sub->listeningIteratorCount(), 2u);
  EXPECT_EQ(g.root.listeningIteratorCount(), 0u);
  delete first;
  EXPECT_EQ(g.sub->listeningIteratorCount(), 1u);
  delete second;
  EXPECT_EQ(g.sub->listeningIteratorCount(), 0u);
}

// Arms a failure at allocation 0, then 1, and so on, and checks after each that the half-built
// iterator left nothing behind. If a construction makes k allocations, skips 0 to k-1 throw and
// skip k succeeds, which ends the loop.
TEST_F(EqualValueWalkTest, FailedConstructionWithdrawsListeningAndGivesTheSlotBack) {
  using Walk = SGraphNodeIterator<Doubles>;
  const unsigned int t = kel::ThreadManager::getThreadNumber();
  delete new Walk(&g.root, doubles, Doubles{1.0}); // the pool now has a free slot
  // The baseline is taken after the slot was freed. When a constructor throws, the new expression
  // calls the matching operator delete, so each failed round must bring the free list back to this
  // size.
  const std::size_t freeBefore = Walk::_memoryChunkManager.freeListSize(t);
  int failures = 0;
  // Fail each allocation of the construction in turn until one construction succeeds.
  for (long skip = 0;; ++skip) {
    // Stays null when the constructor throws, because the assignment is then never reached. That
    // is how the code below tells the two outcomes apart.
    Walk *it = nullptr;
    {
      // The guard lives only in this inner block. A failure leaves the counter at -1, so the
      // checks below may allocate freely. After a success the counter may still be armed, so the
      // block must end before anything else allocates.
      sunburst_test::FailingAllocation failing(skip);
      try {
        it = new Walk(&g.root, doubles, Doubles{1.0});
      } catch (const std::bad_alloc &) {
        ++failures;
      }
      if (it == nullptr) {
        // Confirms that the exception came from the armed allocation and not from a real shortage
        // of memory.
        EXPECT_TRUE(failing.failed());
        EXPECT_EQ(g.root.listeningIteratorCount(), 0u) << "failure at allocation " << skip;
        EXPECT_EQ(Walk::_memoryChunkManager.freeListSize(t), freeBefore)
            << "failure at allocation " << skip;
        // Leaving the block this way also destroys the guard before the next round arms a new one.
        continue;
      }
    }
    EXPECT_EQ(g.root.listeningIteratorCount(), 1u);
    delete it;
    break;
  }
  // A lower bound, because the exact number of allocations depends on the implementation. Without
  // it, a construction that never reached the global operator new would pass with no failure
  // tried.
  EXPECT_GE(failures, 2) << "the copy of the wanted value and the graph's iterator allocate";
  EXPECT_EQ(g.root.listeningIteratorCount(), 0u);
  EXPECT_EQ(Walk::_memoryChunkManager.freeListSize(t), freeBefore);
}

TEST_F(EqualValueWalkTest, WalksOverVectorsOfIntWorkLikeTheOthers) {
  MutableContainer<std::vector<int>> ints;
  ints.setAll(std::vector<int>{});
  ints.set(g.n[4].id, {7});
  EXPECT_EQ(walk(&g.root, ints, std::vector<int>{7}), (std::vector<unsigned int>{g.n[4].id}));
  // The same store is now read by edge id. All four edges are expected, so the id of node 4, which
  // holds 7, must not be the id of any of them.
  EXPECT_EQ(drainIds(new SGraphEdgeIterator<std::vector<int>>(&g.root, ints, std::vector<int>{})),
            (std::vector<unsigned int>{g.e[0].id, g.e[1].id, g.e[2].id, g.e[3].id}));
  // The node walk above was registered while it lived, so a count of 0 also shows that drainIds
  // deletes the iterator it is given.
  EXPECT_EQ(g.root.listeningIteratorCount(), 0u);
}

} // namespace
