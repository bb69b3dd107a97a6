// The typed property template over both vector kinds: notifications of every write, default
// changes that keep element values, the non-default and equal-value queries, copy and
// assignment, and routing of internal calls through the virtual table.
#include "properties/VectorProperties.h"

#include "PropertyTestSupport.h"
#include "host/ThreadManager.h"
#include "properties/Properties.h"
#include "support/AllocationFailure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kel::Coord;
using kel::edge;
using kel::EventType;
using kel::Graph;
using kel::node;
using sunburst_test::allEdgesWrite;
using sunburst_test::allNodesWrite;
using sunburst_test::concat;
using sunburst_test::drainIds;
using sunburst_test::edgeWrite;
using sunburst_test::EventRecorder;
using sunburst_test::nodeWrite;
using sunburst_test::Notice;
using sunburst_test::SmallGraph;
using sunburst_test::sortedIds;

namespace {

// Three distinct values per kind, none of them the empty default.
struct DoubleVectorKind {
  using Property = kel::DoubleVectorProperty;
  using Value = std::vector<double>;
  static Value a() { return {1.5, -2.0}; }
  static Value b() { return {3.0}; }
  static Value c() { return {0.0, 0.0, 7.25}; }
};

struct CoordVectorKind {
  using Property = kel::CoordVectorProperty;
  using Value = std::vector<Coord>;
  static Value a() { return {Coord(1.0f, 2.0f, 3.0f)}; }
  static Value b() { return {Coord(0.0f, 0.0f, 0.0f), Coord(-1.0f, 0.5f, 2.0f)}; }
  static Value c() { return {Coord(9.0f, 9.0f, 9.0f)}; }
};

template <class Kind> struct AbstractPropertyTest : ::testing::Test {
  using Property = typename Kind::Property;
  using Value = typename Kind::Value;
  const Value a = Kind::a(), b = Kind::b(), c = Kind::c(), empty{};
  SmallGraph g;
  node n0 = g.n[0], n1 = g.n[1], n2 = g.n[2], n3 = g.n[3], n4 = g.n[4];
  edge e0 = g.e[0], e1 = g.e[1], e2 = g.e[2], e3 = g.e[3];
};

using Kinds = ::testing::Types<DoubleVectorKind, CoordVectorKind>;
TYPED_TEST_SUITE(AbstractPropertyTest, Kinds);

TYPED_TEST(AbstractPropertyTest, NewPropertyHasEmptyDefaultsAndStoresNothing) {
  typename TestFixture::Property p(&this->g.root, "p");
  EXPECT_EQ(p.getNodeDefaultValue(), this->empty);
  EXPECT_EQ(p.getEdgeDefaultValue(), this->empty);
  EXPECT_EQ(p.nodeValue(this->n3), this->empty);
  EXPECT_EQ(p.getMetaValueCalculator(), nullptr);
  for (const Graph *filter : std::vector<const Graph *>{nullptr, &this->g.root}) {
    EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(filter), 0u);
    EXPECT_FALSE(p.hasNonDefaultValuatedNodes(filter));
    EXPECT_EQ(p.numberOfNonDefaultValuatedEdges(filter), 0u);
    EXPECT_FALSE(p.hasNonDefaultValuatedEdges(filter));
  }
}

TYPED_TEST(AbstractPropertyTest, EveryWriteSendsExactlyItsNotifications) {
  using Property = typename TestFixture::Property;
  using Value = typename TestFixture::Value;
  SmallGraph &g = this->g;
  const Value a = this->a, b = this->b;
  const node n0 = this->n0, n1 = this->n1, n2 = this->n2, n3 = this->n3, n4 = this->n4;
  const edge e0 = this->e0, e1 = this->e1, e2 = this->e2;
  Graph other("other");
  other.addNode();

  // Sources of copies and assignments: `same` on the root graph, `onSub` on the sub-graph.
  Property same(&g.root, "same");
  same.setNodeValue(n0, a);
  same.setEdgeValue(e0, a);
  Property onSub(g.sub, "onSub");
  onSub.setNodeValue(n1, b);
  kel::DoubleProperty otherKind(&g.root);

  std::ostringstream binaryValue;
  same.writeNodeValue(binaryValue, n0);
  const std::string bytes = binaryValue.str();
  const kel::TypedValueContainer<Value> holderOfA(a);

  struct Case {
    const char *what;
    std::function<void(Property &)> write;
    std::vector<Notice> expected;
  };
  const std::vector<Case> cases = {
      {"setNodeValue", [&](Property &p) { p.setNodeValue(n2, a); }, nodeWrite(n2)},
      {"setNodeValue with the value held already",
       [&](Property &p) { p.setNodeValue(n2, Value{}); }, nodeWrite(n2)},
      {"setNodeValue of an id outside the graph", [&](Property &p) { p.setNodeValue(node(40), a); },
       nodeWrite(node(40))},
      {"setEdgeValue", [&](Property &p) { p.setEdgeValue(e1, a); }, edgeWrite(e1)},
      {"setAllNodeValue", [&](Property &p) { p.setAllNodeValue(a); }, allNodesWrite()},
      {"setAllEdgeValue", [&](Property &p) { p.setAllEdgeValue(a); }, allEdgesWrite()},
      {"setNodeDefaultValue", [&](Property &p) { p.setNodeDefaultValue(a); }, {}},
      {"setEdgeDefaultValue", [&](Property &p) { p.setEdgeDefaultValue(a); }, {}},
      {"erase(node)", [&](Property &p) { p.erase(n0); }, nodeWrite(n0)},
      {"erase(edge)", [&](Property &p) { p.erase(e0); }, edgeWrite(e0)},
      {"copy(node) of a stored value", [&](Property &p) { p.copy(n3, n0, &same, true); },
       nodeWrite(n3)},
      {"copy(node) of a default value, ifNotDefault",
       [&](Property &p) { p.copy(n3, n4, &same, true); },
       {}},
      {"copy(node) of a default value", [&](Property &p) { p.copy(n3, n4, &same, false); },
       nodeWrite(n3)},
      {"copy(node) from null", [&](Property &p) { p.copy(n3, n0, nullptr, false); }, {}},
      {"copy(node) from another kind", [&](Property &p) { p.copy(n3, n0, &otherKind, false); }, {}},
      {"copy(edge)", [&](Property &p) { p.copy(e2, e0, &same, false); }, edgeWrite(e2)},
      {"setValueToGraphNodes on the sub-graph",
       [&](Property &p) { p.setValueToGraphNodes(a, g.sub); },
       concat({nodeWrite(n1), nodeWrite(n2)})},
      {"setAllNodeValue on the sub-graph", [&](Property &p) { p.setAllNodeValue(a, g.sub); },
       concat({nodeWrite(n1), nodeWrite(n2)})},
      {"setValueToGraphNodes on a graph outside the hierarchy",
       [&](Property &p) { p.setValueToGraphNodes(a, &other); },
       {}},
      {"setValueToGraphEdges on the sub-graph",
       [&](Property &p) { p.setValueToGraphEdges(a, g.sub); }, edgeWrite(e1)},
      {"setAllEdgeValue on the root", [&](Property &p) { p.setAllEdgeValue(a, &g.root); },
       concat({edgeWrite(e0), edgeWrite(e1), edgeWrite(e2), edgeWrite(this->e3)})},
      {"operator= on the same graph", [&](Property &p) { p = same; },
       concat({allNodesWrite(), allEdgesWrite(), nodeWrite(n0), edgeWrite(e0)})},
      {"copy(property) on the same graph", [&](Property &p) { p.copy(&same); },
       concat({allNodesWrite(), allEdgesWrite(), nodeWrite(n0), edgeWrite(e0)})},
      {"operator= across graphs", [&](Property &p) { p = onSub; },
       concat({nodeWrite(n1), nodeWrite(n2), edgeWrite(e1)})},
      {"operator= with itself", [&](Property &p) { p = static_cast<Property &>(p); }, {}},
      {"setNodeStringValue", [&](Property &p) { p.setNodeStringValue(n1, "()"); }, nodeWrite(n1)},
      {"setNodeStringValue with bad text",
       [&](Property &p) { p.setNodeStringValue(n1, "(1,"); },
       {}},
      {"setEdgeStringValue", [&](Property &p) { p.setEdgeStringValue(e1, "( )"); }, edgeWrite(e1)},
      {"setNodeDefaultStringValue", [&](Property &p) { p.setNodeDefaultStringValue("()"); }, {}},
      {"setAllNodeStringValue", [&](Property &p) { p.setAllNodeStringValue("()"); },
       allNodesWrite()},
      {"setAllEdgeStringValue with bad text",
       [&](Property &p) { p.setAllEdgeStringValue("x"); },
       {}},
      {"setStringValueToGraphNodes",
       [&](Property &p) { p.setStringValueToGraphNodes("()", g.sub); },
       concat({nodeWrite(n1), nodeWrite(n2)})},
      {"setAllEdgeStringValue on the sub-graph",
       [&](Property &p) { p.setAllEdgeStringValue("()", g.sub); }, edgeWrite(e1)},
      {"setNodeDataMemValue", [&](Property &p) { p.setNodeDataMemValue(n4, &holderOfA); },
       nodeWrite(n4)},
      {"setAllEdgeDataMemValue", [&](Property &p) { p.setAllEdgeDataMemValue(&holderOfA); },
       allEdgesWrite()},
      {"readNodeValue",
       [&](Property &p) {
         std::istringstream in(bytes);
         EXPECT_TRUE(p.readNodeValue(in, n2));
       },
       {}},
      {"readNodeDefaultValue",
       [&](Property &p) {
         std::istringstream in(bytes);
         EXPECT_TRUE(p.readNodeDefaultValue(in));
       },
       {}},
      {"resizeNodeValue", [&](Property &p) { p.resizeNodeValue(n2, 3); }, nodeWrite(n2)},
      {"resizeEdgeValue", [&](Property &p) { p.resizeEdgeValue(e2, 1); }, edgeWrite(e2)},
  };
  for (const Case &c : cases) {
    Property p(&g.root, "p");
    p.setNodeValue(n0, b); // something for erase and the default changes to keep
    p.setEdgeValue(e0, b);
    EventRecorder recorder;
    p.addObserver(&recorder);
    c.write(p);
    EXPECT_EQ(recorder.events, c.expected) << c.what;
    p.removeObserver(&recorder);
  }
}

TYPED_TEST(AbstractPropertyTest, SetNodeDefaultValueKeepsEveryNodeValue) {
  typename TestFixture::Property p(&this->g.root, "p");
  const auto &a = this->a, &b = this->b, &empty = this->empty;
  p.setNodeValue(this->n0, a);
  p.setNodeValue(this->n1, b);
  p.setNodeValue(node(77), b); // an id the graph does not hold, already holding the new default
  ASSERT_EQ(p.numberOfNonDefaultValuatedNodes(), 3u);

  p.setNodeDefaultValue(b);

  EXPECT_EQ(p.getNodeDefaultValue(), b);
  EXPECT_EQ(p.nodeValue(this->n0), a);
  EXPECT_EQ(p.nodeValue(this->n1), b);
  for (node n : {this->n2, this->n3, this->n4})
    EXPECT_EQ(p.nodeValue(n), empty) << "node " << n.id << " kept the old default";
  EXPECT_EQ(p.nodeValue(node(78)), b) << "an id outside the graph reads the new default";
  EXPECT_EQ(p.nodeValue(node(77)), b);
  // n1 now holds the default; n2..n4 hold the old one as stored values. 77 is never visited:
  // it keeps its stored copy, which counts, but equals the default, so it is not listed.
  EXPECT_EQ(sortedIds(p.getNonDefaultValuatedNodes()),
            (std::vector<unsigned int>{this->n0.id, this->n2.id, this->n3.id, this->n4.id}));
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 5u);
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(&this->g.root), 4u);
}

TYPED_TEST(AbstractPropertyTest, SetNodeDefaultValueToTheCurrentDefaultChangesNothing) {
  typename TestFixture::Property p(&this->g.root, "p");
  p.setNodeValue(this->n2, this->a);
  p.setNodeDefaultValue(this->empty);
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 1u);
  EXPECT_EQ(p.nodeValue(this->n2), this->a);
  EXPECT_EQ(p.nodeValue(this->n3), this->empty);
}

TYPED_TEST(AbstractPropertyTest, SetEdgeDefaultValueKeepsEveryEdgeValue) {
  typename TestFixture::Property p(&this->g.root, "p");
  p.setEdgeValue(this->e0, this->a);
  p.setEdgeValue(this->e1, this->c);
  p.setEdgeDefaultValue(this->c);
  EXPECT_EQ(p.edgeValue(this->e0), this->a);
  EXPECT_EQ(p.edgeValue(this->e1), this->c);
  EXPECT_EQ(p.edgeValue(this->e2), this->empty);
  EXPECT_EQ(p.edgeValue(edge(50)), this->c);
  EXPECT_EQ(sortedIds(p.getNonDefaultValuatedEdges()),
            (std::vector<unsigned int>{this->e0.id, this->e2.id, this->e3.id}));
  // The node half is untouched.
  EXPECT_EQ(p.getNodeDefaultValue(), this->empty);
}

TYPED_TEST(AbstractPropertyTest, NamedPropertyFiltersOnlyForAnotherGraph) {
  typename TestFixture::Property named(&this->g.root, "named");
  typename TestFixture::Property unnamed(&this->g.root);
  for (auto *p : {&named, &unnamed}) {
    p->setNodeValue(this->n1, this->a);
    p->setNodeValue(this->n3, this->b);
    p->setNodeValue(node(42), this->a); // an id the graph does not hold
    p->setEdgeValue(this->e1, this->a);
    p->setEdgeValue(edge(30), this->a);
  }
  const std::vector<unsigned int> stored{this->n1.id, this->n3.id, 42};
  const std::vector<unsigned int> inRoot{this->n1.id, this->n3.id};
  const std::vector<unsigned int> inSub{this->n1.id};

  EXPECT_EQ(sortedIds(named.getNonDefaultValuatedNodes(nullptr)), stored);
  EXPECT_EQ(sortedIds(named.getNonDefaultValuatedNodes(&this->g.root)), stored);
  EXPECT_EQ(sortedIds(named.getNonDefaultValuatedNodes(this->g.sub)), inSub);
  EXPECT_EQ(sortedIds(unnamed.getNonDefaultValuatedNodes(nullptr)), inRoot);
  EXPECT_EQ(sortedIds(unnamed.getNonDefaultValuatedNodes(&this->g.root)), inRoot);
  EXPECT_EQ(sortedIds(unnamed.getNonDefaultValuatedNodes(this->g.sub)), inSub);
  EXPECT_EQ(sortedIds(named.getNonDefaultValuatedEdges(nullptr)),
            (std::vector<unsigned int>{this->e1.id, 30}));
  EXPECT_EQ(sortedIds(unnamed.getNonDefaultValuatedEdges(nullptr)),
            (std::vector<unsigned int>{this->e1.id}));

  // Without a graph the counts come from the store, so the unnamed property counts id 42 too.
  for (auto *p : {&named, &unnamed}) {
    EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(nullptr), 3u);
    EXPECT_EQ(p->numberOfNonDefaultValuatedEdges(nullptr), 2u);
    EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(this->g.sub), 1u);
  }
  EXPECT_EQ(named.numberOfNonDefaultValuatedNodes(&this->g.root), 3u);
  EXPECT_EQ(unnamed.numberOfNonDefaultValuatedNodes(&this->g.root), 2u);

  // Only id 42 is left: the unnamed property says it has values yet yields none of the graph.
  for (auto *p : {&named, &unnamed}) {
    p->erase(this->n1);
    p->erase(this->n3);
  }
  EXPECT_TRUE(unnamed.hasNonDefaultValuatedNodes(nullptr));
  EXPECT_FALSE(unnamed.hasNonDefaultValuatedNodes(&this->g.root));
  EXPECT_TRUE(drainIds(unnamed.getNonDefaultValuatedNodes(nullptr)).empty());
  EXPECT_TRUE(named.hasNonDefaultValuatedNodes(&this->g.root));
}

TYPED_TEST(AbstractPropertyTest, GetNodesEqualToListsStoredValuesOrWalksTheGraphForTheDefault) {
  typename TestFixture::Property p(&this->g.root, "p");
  p.setNodeValue(this->n1, this->a);
  p.setNodeValue(this->n3, this->a);
  p.setNodeValue(node(42), this->a);
  p.setNodeValue(this->n2, this->b);
  const std::vector<unsigned int> allWithA{this->n1.id, this->n3.id, 42};

  EXPECT_EQ(sortedIds(p.getNodesEqualTo(this->a)), allWithA);
  EXPECT_EQ(sortedIds(p.getNodesEqualTo(this->a, &this->g.root)), allWithA);
  EXPECT_EQ(drainIds(p.getNodesEqualTo(this->a, this->g.sub)),
            (std::vector<unsigned int>{this->n1.id}));
  EXPECT_TRUE(drainIds(p.getNodesEqualTo(this->c)).empty());
  // The default: only nodes of the graph, in the graph's order.
  EXPECT_EQ(drainIds(p.getNodesEqualTo(this->empty)),
            (std::vector<unsigned int>{this->n0.id, this->n4.id}));
  EXPECT_TRUE(drainIds(p.getNodesEqualTo(this->empty, this->g.sub)).empty());
  EXPECT_EQ(this->g.root.listeningIteratorCount(), 0u);
  EXPECT_EQ(this->g.sub->listeningIteratorCount(), 0u);

  p.setEdgeValue(this->e2, this->c);
  EXPECT_EQ(drainIds(p.getEdgesEqualTo(this->c)), (std::vector<unsigned int>{this->e2.id}));
  EXPECT_EQ(drainIds(p.getEdgesEqualTo(this->empty)),
            (std::vector<unsigned int>{this->e0.id, this->e1.id, this->e3.id}));
}

TYPED_TEST(AbstractPropertyTest, DefaultValueWalksOnManyThreadsLeaveNoListeningBehind) {
  typename TestFixture::Property p(&this->g.root, "p");
  p.setNodeValue(this->n1, this->a);
  constexpr int threads = 8, walksPerThread = 3000;
  std::atomic<int> wrongWalks{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < walksPerThread; ++i)
        if (drainIds(p.getNodesEqualTo(this->empty)).size() != 4u)
          ++wrongWalks;
    });
  for (std::thread &worker : workers)
    worker.join();
  EXPECT_EQ(wrongWalks.load(), 0);
  EXPECT_EQ(this->g.root.listeningIteratorCount(), 0u);
}

TYPED_TEST(AbstractPropertyTest, GetNodesEqualToThatRunsOutOfMemoryLeavesNoListeningBehind) {
  using Walk = kel::SGraphNodeIterator<typename TestFixture::Value>;
  typename TestFixture::Property p(&this->g.root, "p");
  delete p.getNodesEqualTo(this->empty); // the pool now has a free slot
  const unsigned int t = kel::ThreadManager::getThreadNumber();
  const std::size_t freeBefore = Walk::_memoryChunkManager.freeListSize(t);
  int failures = 0;
  for (long skip = 0;; ++skip) {
    kel::Iterator<node> *it = nullptr;
    {
      sunburst_test::FailingAllocation failing(skip);
      try {
        it = p.getNodesEqualTo(this->empty);
      } catch (const std::bad_alloc &) {
        ++failures;
      }
    }
    if (it != nullptr) {
      EXPECT_EQ(drainIds(it).size(), 5u);
      break;
    }
    EXPECT_EQ(this->g.root.listeningIteratorCount(), 0u) << "failure at allocation " << skip;
    EXPECT_EQ(Walk::_memoryChunkManager.freeListSize(t), freeBefore);
  }
  EXPECT_GE(failures, 1);
  EXPECT_EQ(this->g.root.listeningIteratorCount(), 0u);
}

TYPED_TEST(AbstractPropertyTest, CopyOfOneElement) {
  using Property = typename TestFixture::Property;
  Property from(&this->g.root, "from");
  from.setNodeDefaultValue(this->c);
  from.setNodeValue(this->n0, this->a);
  struct Case {
    const char *what;
    node src;
    bool ifNotDefault;
    bool written;
    typename TestFixture::Value dstAfter;
  };
  const std::vector<Case> cases = {
      {"stored value", this->n0, false, true, this->a},
      {"stored value, ifNotDefault", this->n0, true, true, this->a},
      {"default value", node(60), false, true, this->c},
      {"default value, ifNotDefault", node(60), true, false, this->b},
  };
  for (const Case &c : cases) {
    Property p(&this->g.root, "p");
    p.setNodeValue(this->n3, this->b);
    EXPECT_EQ(p.copy(this->n3, c.src, &from, c.ifNotDefault), c.written) << c.what;
    EXPECT_EQ(p.nodeValue(this->n3), c.dstAfter) << c.what;
  }
  Property p(&this->g.root, "p");
  p.setNodeValue(this->n1, this->b);
  EXPECT_TRUE(p.copy(this->n2, this->n1, &p, true)) << "copy within one property";
  EXPECT_EQ(p.nodeValue(this->n2), this->b);
  EXPECT_TRUE(p.copy(this->n1, this->n1, &p, false));
  EXPECT_EQ(p.nodeValue(this->n1), this->b);
  EXPECT_FALSE(p.copy(this->n2, this->n1, nullptr));
}

// Counts the runs of the assignment hook.
template <class Base> struct CloneCounting : Base {
  using Base::Base;
  using Base::operator=;
  int cloneRuns = 0;
  void clone_handler(typename Base::AbstractProperty &) override { ++cloneRuns; }
};

TYPED_TEST(AbstractPropertyTest, AssignmentToItselfChangesNothingAndSkipsTheHook) {
  CloneCounting<typename TestFixture::Property> p(&this->g.root, "p");
  p.setNodeValue(this->n1, this->a);
  p.setEdgeDefaultValue(this->b);
  auto &self = p;
  p = self;
  EXPECT_EQ(p.cloneRuns, 0);
  EXPECT_EQ(p.nodeValue(this->n1), this->a);
  EXPECT_EQ(p.getEdgeDefaultValue(), this->b);
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 1u);
}

TYPED_TEST(AbstractPropertyTest, AssignmentOnTheSameGraphCopiesDefaultsAndStoredValues) {
  using Property = typename TestFixture::Property;
  Property other(&this->g.root, "other");
  other.setAllNodeValue(this->b);
  other.setAllEdgeValue(this->c);
  other.setNodeValue(this->n0, this->a);
  other.setNodeValue(node(42), this->c);
  other.setEdgeValue(this->e3, this->a);
  CloneCounting<Property> p(&this->g.root, "p");
  p.setNodeValue(this->n1, this->c);
  p.setEdgeValue(this->e1, this->a);

  p = other;

  EXPECT_EQ(p.cloneRuns, 1);
  EXPECT_EQ(p.getNodeDefaultValue(), this->b);
  EXPECT_EQ(p.getEdgeDefaultValue(), this->c);
  EXPECT_EQ(p.nodeValue(this->n0), this->a);
  EXPECT_EQ(p.nodeValue(this->n1), this->b) << "the old stored value went with the new default";
  EXPECT_EQ(p.nodeValue(node(42)), this->c);
  EXPECT_EQ(p.edgeValue(this->e1), this->c);
  EXPECT_EQ(p.edgeValue(this->e3), this->a);
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 2u);
  EXPECT_EQ(p.numberOfNonDefaultValuatedEdges(), 1u);
  EXPECT_EQ(other.nodeValue(this->n0), this->a);
}

TYPED_TEST(AbstractPropertyTest, AssignmentAcrossGraphsCopiesOnlySharedElementsAndNoDefault) {
  using Property = typename TestFixture::Property;
  Property onSub(this->g.sub, "onSub");
  onSub.setAllNodeValue(this->b);
  onSub.setNodeValue(this->n1, this->a);
  onSub.setNodeValue(this->n4, this->a); // not in the sub-graph: never looked at
  onSub.setEdgeValue(this->e1, this->c);
  CloneCounting<Property> p(&this->g.root, "p");
  for (node n : this->g.root.nodeArray())
    p.setNodeValue(n, this->c);
  p.setEdgeValue(this->e0, this->a);

  p = onSub;

  EXPECT_EQ(p.cloneRuns, 1);
  EXPECT_EQ(p.getGraph(), &this->g.root);
  EXPECT_EQ(p.getNodeDefaultValue(), this->empty);
  EXPECT_EQ(p.nodeValue(this->n1), this->a);
  EXPECT_EQ(p.nodeValue(this->n2), this->b) << "other's default copied as an element value";
  for (node n : {this->n0, this->n3, this->n4})
    EXPECT_EQ(p.nodeValue(n), this->c) << "node " << n.id << " is not in other's graph";
  EXPECT_EQ(p.edgeValue(this->e0), this->a);
  EXPECT_EQ(p.edgeValue(this->e1), this->c);
  EXPECT_EQ(onSub.getNodeDefaultValue(), this->b);
}

TYPED_TEST(AbstractPropertyTest, PropertyWithoutAGraphAdoptsTheSourcesGraph) {
  using Property = typename TestFixture::Property;
  Property other(this->g.sub, "other");
  other.setNodeValue(this->n2, this->a);
  Property p(nullptr, "p");
  p.copy(&other);
  EXPECT_EQ(p.getGraph(), this->g.sub);
  EXPECT_EQ(p.nodeValue(this->n2), this->a);
}

// Records the element writes that reach the virtual setters, whoever makes them.
template <class Base> struct WriteRecording : Base {
  using Base::Base;
  using Base::operator=;
  std::vector<unsigned int> nodeWrites, edgeWrites;
  mutable int nonDefaultQueries = 0;
  void setNodeValue(node n, typename Base::NodeConstRef v) override {
    nodeWrites.push_back(n.id);
    Base::setNodeValue(n, v);
  }
  void setEdgeValue(edge e, typename Base::EdgeConstRef v) override {
    edgeWrites.push_back(e.id);
    Base::setEdgeValue(e, v);
  }
  kel::Iterator<node> *getNonDefaultValuatedNodes(const Graph *g = nullptr) const override {
    ++nonDefaultQueries;
    return Base::getNonDefaultValuatedNodes(g);
  }
};

TYPED_TEST(AbstractPropertyTest, InternalCallsGoThroughTheVirtualTable) {
  using Property = typename TestFixture::Property;
  WriteRecording<Property> p(&this->g.root, "p");
  Property same(&this->g.root, "same");
  same.setNodeValue(this->n3, this->a);
  const kel::TypedValueContainer<typename TestFixture::Value> holder(this->b);
  const std::vector<unsigned int> none;
  struct Case {
    const char *what;
    std::function<void()> call;
    std::vector<unsigned int> nodeWrites, edgeWrites;
  };
  const std::vector<Case> cases = {
      {"erase",
       [&] {
         p.erase(this->n1);
         p.erase(this->e2);
       },
       {this->n1.id},
       {this->e2.id}},
      {"copy",
       [&] {
         p.copy(this->n0, this->n3, &same);
         p.copy(this->e0, this->e1, &same);
       },
       {this->n0.id},
       {this->e0.id}},
      {"operator=", [&] { p = same; }, {this->n3.id}, none},
      {"text",
       [&] {
         p.setNodeStringValue(this->n4, "()");
         p.setEdgeStringValue(this->e3, "()");
       },
       {this->n4.id},
       {this->e3.id}},
      {"type-erased", [&] { p.setNodeDataMemValue(this->n2, &holder); }, {this->n2.id}, none},
      {"graph",
       [&] { p.setValueToGraphNodes(this->a, this->g.sub); },
       {this->n1.id, this->n2.id},
       none},
      {"resize",
       [&] {
         p.resizeNodeValue(this->n0, 2);
         p.resizeEdgeValue(this->e0, 2);
       },
       {this->n0.id},
       {this->e0.id}},
  };
  for (const Case &c : cases) {
    p.nodeWrites.clear();
    p.edgeWrites.clear();
    c.call();
    EXPECT_EQ(p.nodeWrites, c.nodeWrites) << c.what;
    EXPECT_EQ(p.edgeWrites, c.edgeWrites) << c.what;
  }

  p.nonDefaultQueries = 0;
  p.hasNonDefaultValuatedNodes(&this->g.root);
  p.numberOfNonDefaultValuatedNodes(this->g.sub);
  EXPECT_EQ(p.nonDefaultQueries, 2);
  p.hasNonDefaultValuatedNodes(nullptr);
  p.numberOfNonDefaultValuatedNodes(nullptr);
  EXPECT_EQ(p.nonDefaultQueries, 2) << "without a graph the stored count answers";
}

// Vector of double: the lexicographic order with exact elements, NaN unordered.
TEST(CompareVectorValues, DoubleVectorsOrderLexicographically) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> a, b;
    int expected;
  };
  const std::vector<Case> cases = {
      {{}, {}, 0},         {{}, {1}, -1},
      {{1}, {}, 1},        {{1, 2}, {1}, 1},
      {{1}, {1, 2}, -1},   {{1, 2}, {1, 3}, -1},
      {{1, 3}, {1, 2}, 1}, {{2}, {1, 5}, 1},
      {{1, 2}, {1, 2}, 0}, {{1, nan}, {1, nan}, 1},
      {{nan}, {1}, 1},     {{1, nan}, {1, nan, 0}, -1},
  };
  SmallGraph g;
  kel::DoubleVectorProperty p(&g.root, "p");
  for (const Case &c : cases) {
    p.setNodeValue(g.n[0], c.a);
    p.setNodeValue(g.n[1], c.b);
    p.setEdgeValue(g.e[0], c.a);
    p.setEdgeValue(g.e[1], c.b);
    EXPECT_EQ(p.compare(g.n[0], g.n[1]), c.expected)
        << p.getNodeStringValue(g.n[0]) << " vs " << p.getNodeStringValue(g.n[1]);
    EXPECT_EQ(p.compare(g.e[0], g.e[1]), c.expected)
        << p.getEdgeStringValue(g.e[0]) << " vs " << p.getEdgeStringValue(g.e[1]);
  }
}

// Vector of Coord: elements ordered and compared with the coordinate tolerance.
TEST(CompareVectorValues, CoordVectorsUseTheCoordinateTolerance) {
  struct Case {
    std::vector<Coord> a, b;
    int expected;
  };
  const Coord origin(0.0f, 0.0f, 0.0f);
  const std::vector<Case> cases = {
      {{origin}, {Coord(0.0002f, 0.0f, 0.0f)}, 0},
      {{origin}, {Coord(0.001f, 0.0f, 0.0f)}, -1},
      {{Coord(0.001f, 0.0f, 0.0f)}, {origin}, 1},
      {{Coord(0.0f, 5.0f, 0.0f)}, {Coord(0.0001f, 1.0f, 0.0f)}, 1},
      {{origin, origin}, {origin, Coord(0.0f, 0.0f, 1.0f)}, -1},
      {{origin}, {origin, origin}, -1},
  };
  SmallGraph g;
  kel::CoordVectorProperty p(&g.root, "p");
  for (const Case &c : cases) {
    p.setNodeValue(g.n[0], c.a);
    p.setNodeValue(g.n[1], c.b);
    EXPECT_EQ(p.compare(g.n[0], g.n[1]), c.expected)
        << p.getNodeStringValue(g.n[0]) << " vs " << p.getNodeStringValue(g.n[1]);
  }
}

TEST(CompareVectorValues, PlainValuesOrderByLessAndEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(kel::compareValues(1.0, 2.0), -1);
  EXPECT_EQ(kel::compareValues(2.0, 2.0), 0);
  EXPECT_EQ(kel::compareValues(3.0, 2.0), 1);
  EXPECT_EQ(kel::compareValues(nan, 2.0), 1);
  EXPECT_EQ(kel::compareValues(std::string("a"), std::string("b")), -1);
}

} // namespace
