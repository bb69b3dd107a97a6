// Graph elements, positions, adjacency and the sub-graph hierarchy.
#include "Drain.h"
#include "support/AllocationFailure.h"
#include "support/ErrorCapture.h"

#include "host/Graph.h"
#include "host/Streams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace kel;
using sunburst_test::drain;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Every node and edge of g is in its parent, and every edge's ends are in g, down the tree.
void expectSubsetsBelow(const Graph &g) {
  // Ends are checked against g itself, so an edge whose end is missing is found at the level where
  // it is missing.
  for (edge e : g.edgeArray()) {
    EXPECT_TRUE(g.containsNode(g.source(e))) << "edge " << e.id;
    EXPECT_TRUE(g.containsNode(g.target(e))) << "edge " << e.id;
  }
  // Each sub-graph is compared with its direct parent only. The recursion repeats this one level
  // down, so together the checks place every element in all the graphs above it.
  for (const Graph *sub : g.subGraphs()) {
    for (node n : sub->nodeArray())
      EXPECT_TRUE(g.containsNode(n)) << "node " << n.id;
    for (edge e : sub->edgeArray())
      EXPECT_TRUE(g.containsEdge(e)) << "edge " << e.id;
    expectSubsetsBelow(*sub);
  }
}

// The position lookup must be the inverse of the arrays. A deletion that moves an element without
// updating its recorded position shows up here.
void expectPositionsConsistent(const Graph &g) {
  for (unsigned int i = 0; i < g.nodeCount(); ++i)
    EXPECT_EQ(g.nodePosition(g.nodeArray()[i]), i);
  for (unsigned int i = 0; i < g.edgeCount(); ++i)
    EXPECT_EQ(g.edgePosition(g.edgeArray()[i]), i);
}

using sunburst_test::ErrorCapture;

// Everything of g's structure that its interface shows: its nodes and edges in position order,
// each edge's ends and each node's edges in order.
struct Structure {
  // `ends` runs parallel to `edges`, and `outs` and `ins` run parallel to `nodes`. Comparison is
  // by order as well as content, so two graphs with the same elements in different positions are
  // unequal.
  std::vector<node> nodes;
  std::vector<edge> edges;
  std::vector<std::pair<node, node>> ends;
  std::vector<std::vector<edge>> outs, ins;
  bool operator==(const Structure &o) const {
    return nodes == o.nodes && edges == o.edges && ends == o.ends && outs == o.outs && ins == o.ins;
  }
};

Structure structureOf(const Graph &g) {
  Structure s;
  s.nodes = g.nodeArray();
  s.edges = g.edgeArray();
  for (edge e : g.edgeArray())
    s.ends.emplace_back(g.source(e), g.target(e));
  for (node n : g.nodeArray()) {
    // The graph hands out iterators that the caller must delete; drain does that, so a snapshot
    // leaves nothing behind.
    s.outs.push_back(drain(g.getOutEdges(n)));
    s.ins.push_back(drain(g.getInEdges(n)));
  }
  return s;
}

// The stamp a new graph takes now: one past the last handed out.
std::uint64_t nextStamp() {
  // The temporary graph uses up a stamp itself, so every call moves the counter on. Callers should
  // compare differences, not absolute values.
  return Graph().structureStamp();
}

} // namespace

TEST(GraphElements, IdsAreNeverReusedAfterDeletion) {
  Graph g;
  const node a = g.addNode(), b = g.addNode();
  const edge ab = g.addEdge(a, b);
  g.delEdge(ab);
  g.delNode(b);
  // Made right after b's deletion, when a scheme that recycles ids would hand b's id out again.
  const node c = g.addNode();
  const edge ac = g.addEdge(a, c);
  EXPECT_NE(c, b);
  EXPECT_NE(ac, ab);
  EXPECT_FALSE(g.containsNode(b));
  EXPECT_FALSE(g.containsEdge(ab));
  EXPECT_TRUE(g.containsNode(c));
  EXPECT_EQ(g.nodeCount(), 2u);
  EXPECT_EQ(g.edgeCount(), 1u);
}

TEST(GraphElements, InvalidAndUnknownIdsAreNotContained) {
  Graph g;
  g.addNode();
  EXPECT_FALSE(g.containsNode(node()));
  EXPECT_FALSE(g.containsNode(node(7)));
  EXPECT_FALSE(g.containsEdge(edge()));
  // A node exists here but no edge does: an id in use for a node says nothing about the edge of
  // the same number.
  EXPECT_FALSE(g.containsEdge(edge(0)));
}

// The nodes form a path of five with four edges, and each takes a turn as the victim: first, last
// and the ones between, which leave different gaps in the arrays.
TEST(GraphElements, PositionsStayConsistentWhicheverNodeIsDeleted) {
  for (unsigned int victim = 0; victim < 5; ++victim) {
    SCOPED_TRACE(victim);
    Graph g;
    std::vector<node> nodes;
    for (int i = 0; i < 5; ++i)
      nodes.push_back(g.addNode());
    for (int i = 0; i + 1 < 5; ++i)
      g.addEdge(nodes[i], nodes[i + 1]);
    g.delNode(nodes[victim]);
    EXPECT_EQ(g.nodeCount(), 4u);
    // An end of the path has one edge, which leaves 4 - 1 = 3; an inner node has two, which leaves
    // 4 - 2 = 2.
    EXPECT_EQ(g.edgeCount(), victim == 0 || victim == 4 ? 3u : 2u);
    expectPositionsConsistent(g);
    for (node n : nodes)
      EXPECT_EQ(g.containsNode(n), n != nodes[victim]);
  }
}

TEST(GraphElements, DeletingANodeRemovesItsEdgesFromTheOtherEnds) {
  Graph g;
  const node hub = g.addNode(), a = g.addNode(), b = g.addNode();
  const edge in = g.addEdge(a, hub);
  const edge out = g.addEdge(hub, b);
  // The loop stands in both the out list and the in list of the hub, yet must be removed as one
  // edge: 5 - 3 = 2 edges remain.
  const edge loop = g.addEdge(hub, hub);
  const edge keep1 = g.addEdge(a, b);
  const edge keep2 = g.addEdge(b, a);
  g.delNode(hub);
  for (edge e : {in, out, loop})
    EXPECT_FALSE(g.containsEdge(e)) << e.id;
  EXPECT_EQ(g.edgeCount(), 2u);
  // `in` stood before keep1 in this list. Its other end was the deleted node, so the deletion has
  // to reach into the lists of the surviving neighbours.
  EXPECT_THAT(drain(g.getOutEdges(a)), ElementsAre(keep1));
  EXPECT_THAT(drain(g.getInEdges(a)), ElementsAre(keep2));
  EXPECT_THAT(drain(g.getOutEdges(b)), ElementsAre(keep2));
  EXPECT_THAT(drain(g.getInEdges(b)), ElementsAre(keep1));
  expectPositionsConsistent(g);
}

TEST(GraphElements, DeletingAnEdgeKeepsTheOrderOfTheOthers) {
  Graph g;
  const node p = g.addNode();
  std::vector<node> kids;
  std::vector<edge> edges;
  for (int i = 0; i < 4; ++i) {
    kids.push_back(g.addNode());
    edges.push_back(g.addEdge(p, kids.back()));
  }
  // An edge from the middle is removed on purpose: filling its gap with the last one would give 0,
  // 3, 2 in place of 0, 2, 3.
  g.delEdge(edges[1]);
  EXPECT_THAT(drain(g.children(p)), ElementsAre(kids[0], kids[2], kids[3]));
  EXPECT_THAT(drain(g.getOutEdges(p)), ElementsAre(edges[0], edges[2], edges[3]));
  EXPECT_EQ(g.childCount(p), 3u);
  // Deleting an edge leaves its ends in the graph; the former child merely has no parent now.
  EXPECT_EQ(g.indeg(kids[1]), 0u);
  expectPositionsConsistent(g);
}

TEST(GraphElements, EndsDegreesAndIteratorOrder) {
  Graph g;
  const node a = g.addNode(), b = g.addNode(), c = g.addNode();
  const edge ab = g.addEdge(a, b), ac = g.addEdge(a, c), cb = g.addEdge(c, b);
  EXPECT_EQ(g.source(cb), c);
  EXPECT_EQ(g.target(cb), b);
  EXPECT_EQ(g.outdeg(a), 2u);
  EXPECT_EQ(g.indeg(b), 2u);
  EXPECT_THAT(drain(g.getInEdges(b)), ElementsAre(ab, cb));
  EXPECT_THAT(drain(g.children(a)), ElementsAre(b, c));
  EXPECT_THAT(drain(g.allNodes()), ElementsAre(a, b, c));
  EXPECT_THAT(drain(g.allEdges()), ElementsAre(ab, ac, cb));
  // Unknown ids get neutral answers, an invalid node and a zero count. children() must still
  // return an iterator, since drain calls through it without a null check.
  EXPECT_FALSE(g.source(edge(99)).isValid());
  EXPECT_EQ(g.childCount(node(99)), 0u);
  EXPECT_THAT(drain(g.children(node(99))), IsEmpty());
}

TEST(GraphElements, ReservedRoomMovesNoArrayAndChangesNothingElse) {
  // A tree of 6 nodes built with and without room made first, in a root or in a sub-graph
  // (whose additions reach the root too), also with room made after some nodes exist.
  struct Case {
    const char *name;
    bool inSubGraph;
    int nodesBefore; // added before the room is made
  };
  for (const Case &c : {Case{"root", false, 0}, Case{"root, 2 nodes first", false, 2},
                        Case{"sub-graph", true, 0}, Case{"sub-graph, 3 nodes first", true, 3}}) {
    SCOPED_TRACE(c.name);
    Graph plainRoot, reservedRoot;
    // Both names refer to the graph that is built directly, while the two roots stay reachable for
    // the comparison at the end.
    Graph &plain = c.inSubGraph ? *plainRoot.addSubGraph() : plainRoot;
    Graph &reserved = c.inSubGraph ? *reservedRoot.addSubGraph() : reservedRoot;
    std::vector<node> plainNodes, reservedNodes;
    for (int i = 0; i < c.nodesBefore; ++i) {
      plainNodes.push_back(plain.addNode());
      reservedNodes.push_back(reserved.addNode());
    }
    // The arguments are totals, not additions: a tree of 6 nodes has 5 edges, and with 3 nodes
    // already there the room still has to hold 6.
    reserved.reserve(6, 5);
    // The array addresses are noted after the reservation and before the remaining additions; a
    // later reallocation would change them.
    const node *nodesAt = reserved.nodeArray().data();
    const edge *edgesAt = reserved.edgeArray().data();
    while (plainNodes.size() < 6) {
      plainNodes.push_back(plain.addNode());
      reservedNodes.push_back(reserved.addNode());
    }
    for (int i = 1; i < 6; ++i) {
      // The parent of node i is (i - 1) / 2: nodes 1 and 2 hang under 0, nodes 3 and 4 under 1,
      // and node 5 under 2.
      plain.addEdge(plainNodes[(i - 1) / 2], plainNodes[i]);
      reserved.addEdge(reservedNodes[(i - 1) / 2], reservedNodes[i]);
    }
    EXPECT_EQ(reserved.nodeArray().data(), nodesAt);
    EXPECT_EQ(reserved.edgeArray().data(), edgesAt);
    EXPECT_EQ(reservedNodes, plainNodes);
    EXPECT_EQ(reserved.nodeArray(), plain.nodeArray());
    EXPECT_EQ(reserved.edgeArray(), plain.edgeArray());
    for (node n : plainNodes) {
      EXPECT_EQ(drain(reserved.getOutEdges(n)), drain(plain.getOutEdges(n))) << n.id;
      EXPECT_EQ(drain(reserved.getInEdges(n)), drain(plain.getInEdges(n))) << n.id;
    }
    // For the sub-graph cases this compares graphs that were filled only indirectly, through the
    // additions made below them.
    EXPECT_EQ(reservedRoot.nodeArray(), plainRoot.nodeArray());
    EXPECT_EQ(reservedRoot.edgeArray(), plainRoot.edgeArray());
    expectPositionsConsistent(reserved);
    expectSubsetsBelow(reservedRoot);
  }
}

TEST(GraphElements, BulkAdditionsEndWhereTheSingleCallsEnd) {
  // Links join the nodes added (by their rank among them), or, as negative ranks, the nodes
  // there before (-1 the first), or node 999, which is no node of the root.
  constexpr int NOT_A_NODE = 999;
  struct Case {
    const char *name;
    bool inSubGraph;
    int nodesBefore;
    bool deleteFirst; // the first node there before is deleted, so that ids do not follow ranks
    unsigned int added;
    std::vector<std::pair<int, int>> links;
  };
  const Case cases[] = {
      {"a tree in an empty root", false, 0, false, 5, {{0, 1}, {0, 2}, {1, 3}, {1, 4}}},
      {"loops, twins and old nodes", false, 3, true, 4, {{0, 1}, {2, 2}, {0, 1}, {-2, 3}, {1, -3}}},
      {"an end that is no node", false, 2, false, 2, {{0, 1}, {0, NOT_A_NODE}, {1, -1}}},
      {"a sub-graph", true, 2, false, 3, {{0, 1}, {-1, 2}, {2, 2}}},
      {"nothing", false, 2, false, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    struct Built {
      // For the cases built in a root both snapshots show the same graph; for a sub-graph, `root`
      // shows what reached it from below.
      Structure root, graph;
      std::vector<node> added;
      std::uint64_t stampStep; // the graph's stamp less the next one before the additions
      std::string errors;
    };
    // Runs one case in a fresh hierarchy, with bulk calls or with single ones. Both runs start
    // from the same state, so even the ids they hand out must agree.
    const auto build = [&c](bool bulk) {
      Graph root;
      Graph &g = c.inSubGraph ? *root.addSubGraph() : root;
      std::vector<node> before;
      for (int i = 0; i < c.nodesBefore; ++i)
        before.push_back(g.addNode());
      // Deleting from the root also takes the node out of g. The ids 1 and 2 remain, and the first
      // added node gets id 3 although its rank is 0.
      if (c.deleteFirst)
        root.delNode(before.front());
      Built built;
      ErrorCapture errors;
      // Taken after the preparation and just before the additions, so that the step measures those
      // alone.
      const std::uint64_t stampBefore = nextStamp();
      if (bulk) {
        built.added = g.addNodes(c.added);
      } else {
        for (unsigned int k = 0; k < c.added; ++k)
          built.added.push_back(g.addNode());
      }
      // Turns a rank into a node: 0 and up index the added nodes, -1 gives before[0] and -3 gives
      // before[2]. It reads built.added, so it may be called only once the nodes have been added.
      const auto end = [&](int rank) {
        if (rank == NOT_A_NODE)
          return node(NOT_A_NODE);
        return rank >= 0 ? built.added[rank] : before[-rank - 1];
      };
      std::vector<std::pair<node, node>> ends;
      for (const auto &[from, to] : c.links)
        ends.emplace_back(end(from), end(to));
      if (bulk) {
        g.addEdges(ends);
      } else {
        for (const auto &[src, tgt] : ends)
          g.addEdge(src, tgt);
      }
      // The stamps themselves differ between the two runs, because the counter goes on from one to
      // the next; the difference is what can be compared.
      built.stampStep = g.structureStamp() - stampBefore;
      built.errors = errors.text();
      built.root = structureOf(root);
      built.graph = structureOf(g);
      expectPositionsConsistent(g);
      expectSubsetsBelow(root);
      return built;
    };
    const Built single = build(false), bulk = build(true);
    EXPECT_EQ(bulk.added, single.added);
    EXPECT_TRUE(bulk.graph == single.graph);
    EXPECT_TRUE(bulk.root == single.root);
    EXPECT_EQ(bulk.stampStep, single.stampStep);
    // A refused link must be reported in the same words either way, and the links after it must
    // still be added, as the equal structures show.
    EXPECT_EQ(bulk.errors, single.errors);
    // The bool counts as 0 or 1. The second case gives 3 - 1 + 4 = 6 nodes.
    EXPECT_EQ(bulk.graph.nodes.size(), c.nodesBefore - c.deleteFirst + c.added);
  }
}

TEST(GraphElements, AFailedBulkAdditionLeavesTheRootAsItWasOrTheEdgesBeforeIt) {
  // Every allocation of each bulk call fails in turn, until one call goes through.
  for (long skip = 0;; ++skip) {
    SCOPED_TRACE(testing::Message() << "allocation " << skip);
    Graph g;
    const node first = g.addNode();
    // The graph already holds a node, so a failed call has to restore a state that is not simply
    // empty.
    const Structure before = structureOf(g);
    bool done = false;
    try {
      sunburst_test::FailingAllocation failing(skip);
      g.addNodes(40);
      done = true;
    } catch (const std::bad_alloc &) {
      // Adding nodes is all or nothing: a failure at any of its allocations may not leave some of
      // the 40 behind.
      EXPECT_TRUE(structureOf(g) == before);
      // This is the id the first new node would have had. It must be unknown again, not just
      // missing from the node array.
      EXPECT_FALSE(g.containsNode(node(first.id + 1)));
    }
    if (done)
      break;
  }
  // A hub with enough edges in and out for its lists to grow on the heap, several times.
  std::vector<std::pair<node, node>> ends;
  // Each k gives one edge out of node 0 and one into it, 40 in all. The ids are written out
  // directly, which relies on a fresh graph numbering its nodes from 0 to 20.
  for (unsigned int k = 1; k <= 20; ++k) {
    ends.emplace_back(node(0), node(k));
    ends.emplace_back(node(k), node(0));
  }
  for (long skip = 0;; ++skip) {
    SCOPED_TRACE(testing::Message() << "allocation " << skip);
    Graph g;
    // The nodes are added before the guard is set, so the failures fall on addEdges alone.
    g.addNodes(21);
    bool done = false;
    try {
      sunburst_test::FailingAllocation failing(skip);
      g.addEdges(ends);
      done = true;
    } catch (const std::bad_alloc &) {
      // Unlike nodes, edges may stay after a failure, but only as an unbroken run from the start.
      // If 7 are left, the graph must equal one that got ends[0] to ends[6] by single calls, with
      // no half-entered eighth edge in any list.
      Graph stepwise;
      stepwise.addNodes(21);
      for (unsigned int k = 0; k < g.edgeCount(); ++k)
        stepwise.addEdge(ends[k].first, ends[k].second);
      EXPECT_TRUE(structureOf(g) == structureOf(stepwise)) << g.edgeCount() << " edges added";
      expectPositionsConsistent(g);
    }
    if (done) {
      EXPECT_EQ(g.edgeCount(), ends.size());
      break;
    }
  }
}

TEST(GraphElements, ReturnedIteratorsSurviveLaterChanges) {
  Graph g;
  const node a = g.addNode(), b = g.addNode();
  // The iterator is taken while the graph holds a and b. It must go on to list both, without the
  // node added later, although a is deleted before the first read.
  Iterator<node> *it = g.allNodes();
  g.delNode(a);
  g.addNode();
  EXPECT_THAT(drain(it), ElementsAre(a, b));
}

TEST(GraphElements, ChildrenAndEdgeListsOfEveryLengthKeepTheirOrderAndSurviveChanges) {
  // Lengths on both sides of the in-place limits of the edge lists and of children(), and
  // past the largest block the graph's pool carves (larger lists have blocks of their own).
  for (int count : {1, 2, 3, 8, 9, 40, 300}) {
    Graph g;
    const node p = g.addNode();
    std::vector<node> kids;
    std::vector<edge> outs, ins;
    // Each round adds one edge in each direction, so both lists of p reach `count` entries and
    // cross the storage limits together.
    for (int i = 0; i < count; ++i) {
      kids.push_back(g.addNode());
      outs.push_back(g.addEdge(p, kids.back()));
      ins.push_back(g.addEdge(kids.back(), p)); // p gets as many parents as children
    }
    EXPECT_THAT(drain(g.children(p)), ElementsAreArray(kids)) << count;
    EXPECT_THAT(drain(g.getOutEdges(p)), ElementsAreArray(outs)) << count;
    EXPECT_THAT(drain(g.getInEdges(p)), ElementsAreArray(ins)) << count;
    EXPECT_EQ(g.outdeg(p), unsigned(count));
    EXPECT_EQ(g.indeg(p), unsigned(count));

    // Iterators taken now list what the graph held when they were made.
    Iterator<node> *children = g.children(p);
    Iterator<edge> *outEdges = g.getOutEdges(p);
    // Copies are needed because `kids` is changed below to follow the graph, while the old
    // iterators are still measured against the earlier state.
    const std::vector<node> before = kids;
    const std::vector<edge> outsBefore = outs;
    // The first child takes two edges with it, one from the front of each list of p. The
    // replacement child gets only an edge from p, so the in list shrinks by one while the out list
    // keeps its length.
    g.delNode(kids.front());
    g.addEdge(p, g.addNode());
    EXPECT_THAT(drain(children), ElementsAreArray(before)) << count;
    EXPECT_THAT(drain(outEdges), ElementsAreArray(outsBefore)) << count;

    kids.erase(kids.begin());
    ins.erase(ins.begin());
    // A new node goes to the end of the node array, so back() is the one added just above.
    kids.push_back(node(g.nodeArray().back()));
    EXPECT_THAT(drain(g.children(p)), ElementsAreArray(kids)) << count;
    EXPECT_THAT(drain(g.getInEdges(p)), ElementsAreArray(ins)) << count;
    expectPositionsConsistent(g);

    // Every edge has p at one end: they all go with it, and its lists' room is used again.
    g.delNode(p);
    EXPECT_EQ(g.edgeCount(), 0u) << count;
    const node q = g.addNode();
    std::vector<node> again;
    // The same number of children as before makes q's list grow through the same sizes that p's
    // list went through.
    for (int i = 0; i < count; ++i) {
      again.push_back(g.addNode());
      g.addEdge(q, again.back());
    }
    EXPECT_THAT(drain(g.children(q)), ElementsAreArray(again)) << count;
  }
}

TEST(GraphElements, SourceNodeIsTheFirstNodeWithoutParentInPositionOrder) {
  Graph g;
  // An empty graph has no source node, and neither has one where every node has a parent; both
  // answer with an invalid node.
  EXPECT_FALSE(g.sourceNode().isValid());
  const node a = g.addNode(), b = g.addNode(), c = g.addNode();
  g.addEdge(b, a);
  EXPECT_EQ(g.sourceNode(), b);
  g.addEdge(c, b);
  EXPECT_EQ(g.sourceNode(), c);
  // This closes the cycle b to a to c to b.
  g.addEdge(a, c); // every node has a parent now
  EXPECT_FALSE(g.sourceNode().isValid());
  g.delNode(b); // c moves to b's place, a stays first and has no parent any more
  EXPECT_EQ(g.sourceNode(), a);
}

TEST(GraphElements, ForeignElementsAreRefusedWithAMessage) {
  Graph g;
  const node a = g.addNode();
  ErrorCapture errors;
  // A root has no graph above it to take an existing node from, so adding by an id it never handed
  // out is refused and reported.
  g.addNode(node(5));
  EXPECT_EQ(g.nodeCount(), 1u);
  // One valid end is not enough: the edge is refused as a whole, and the caller learns of it from
  // the invalid edge returned.
  EXPECT_FALSE(g.addEdge(a, node(5)).isValid());
  g.addEdge(edge(3));
  EXPECT_EQ(g.edgeCount(), 0u);
  EXPECT_THAT(errors.text(), HasSubstr("node 5"));
  EXPECT_THAT(errors.text(), HasSubstr("edge 3"));
  g.delNode(node(5)); // absent: nothing happens
  g.delEdge(edge(3));
  EXPECT_EQ(g.nodeCount(), 1u);
}

// A root with two branches, sub with subsub below it, and sibling. The root must be declared first
// because the other members are initialised through it, and it owns them, so the fixture deletes
// nothing.
class GraphHierarchy : public ::testing::Test {
protected:
  Graph root{"root"};
  Graph *sub = root.addSubGraph("sub");
  Graph *subsub = sub->addSubGraph("subsub");
  Graph *sibling = root.addSubGraph("sibling");
};

TEST_F(GraphHierarchy, NavigationAndStrictDescendants) {
  // A root is its own super-graph. Code that climbs the hierarchy must therefore stop when a graph
  // equals its super-graph and not wait for null.
  EXPECT_EQ(root.getSuperGraph(), &root);
  EXPECT_EQ(subsub->getSuperGraph(), sub);
  EXPECT_EQ(subsub->getRoot(), &root);
  EXPECT_EQ(root.getRoot(), &root);
  EXPECT_THAT(root.subGraphs(), ElementsAre(sub, sibling));
  EXPECT_EQ(subsub->getName(), "subsub");
  EXPECT_TRUE(root.hasDescendant(sub));
  EXPECT_TRUE(root.hasDescendant(subsub));
  EXPECT_TRUE(sub->hasDescendant(subsub));
  // The relation is strict and runs downwards only: a graph is not its own descendant, and
  // siblings, ancestors and null are none either.
  EXPECT_FALSE(root.hasDescendant(&root));
  EXPECT_FALSE(sub->hasDescendant(sub));
  EXPECT_FALSE(sub->hasDescendant(sibling));
  EXPECT_FALSE(sub->hasDescendant(&root));
  EXPECT_FALSE(subsub->hasDescendant(sub));
  EXPECT_FALSE(root.hasDescendant(nullptr));
}

TEST_F(GraphHierarchy, ElementsAddedBelowReachEveryAncestor) {
  const node fresh = subsub->addNode();
  const node other = root.addNode();
  const edge e = subsub->addEdge(fresh, other); // `other` is pulled in as an end
  for (Graph *g : {&root, sub, subsub}) {
    EXPECT_TRUE(g->containsNode(fresh)) << g->getName();
    EXPECT_TRUE(g->containsNode(other)) << g->getName();
    EXPECT_TRUE(g->containsEdge(e)) << g->getName();
  }
  // Additions climb from subsub through sub to the root and do not spread sideways into another
  // branch.
  EXPECT_EQ(sibling->nodeCount(), 0u);
  expectSubsetsBelow(root);
}

TEST_F(GraphHierarchy, ExistingElementsAddedBelowBringTheirEnds) {
  const node a = root.addNode(), b = root.addNode();
  const edge ab = root.addEdge(a, b);
  // The edge exists in the root only. Adding it two levels down must enter it and both its ends in
  // sub as well, or subsub would hold elements its parent lacks.
  subsub->addEdge(ab);
  EXPECT_TRUE(sub->containsEdge(ab));
  EXPECT_TRUE(sub->containsNode(a));
  EXPECT_TRUE(subsub->containsNode(b));
  EXPECT_THAT(drain(subsub->children(a)), ElementsAre(b));
  // Adding a node brings neither its edges nor its neighbours, so a stays out of the sibling.
  sibling->addNode(b);
  EXPECT_TRUE(sibling->containsNode(b));
  EXPECT_FALSE(sibling->containsNode(a));
  sibling->addNode(b); // a second time: no duplicate
  EXPECT_EQ(sibling->nodeCount(), 1u);
  expectSubsetsBelow(root);
}

TEST_F(GraphHierarchy, AdjacencyIsRestrictedToTheGraph) {
  const node p = root.addNode(), c1 = root.addNode(), c2 = root.addNode();
  const edge e1 = root.addEdge(p, c1);
  root.addEdge(p, c2);
  sub->addEdge(e1);
  // Both ends of the second edge are now in sub, but the edge itself was not added there. Its
  // adjacency must come from sub's own edges, which gives p one child here and two in the root.
  sub->addNode(c2);
  EXPECT_THAT(drain(sub->children(p)), ElementsAre(c1));
  EXPECT_EQ(sub->childCount(p), 1u);
  EXPECT_EQ(sub->indeg(c2), 0u);
  // c2 has no parent in sub either; p is the answer because it entered first, as an end of e1.
  EXPECT_EQ(sub->sourceNode(), p);
  EXPECT_EQ(root.childCount(p), 2u);
}

TEST_F(GraphHierarchy, DeletionInASubGraphReachesDescendantsOnly) {
  const node a = subsub->addNode(), b = subsub->addNode();
  const edge ab = subsub->addEdge(a, b);
  // Deleting from a sub-graph only withdraws the node there and below; the root keeps both the
  // node and its edge.
  sub->delNode(a);
  EXPECT_FALSE(sub->containsNode(a));
  EXPECT_FALSE(subsub->containsNode(a));
  EXPECT_FALSE(subsub->containsEdge(ab));
  EXPECT_TRUE(root.containsNode(a));
  EXPECT_TRUE(root.containsEdge(ab));
  EXPECT_TRUE(subsub->containsNode(b));
  expectSubsetsBelow(root);
  expectPositionsConsistent(*subsub);

  // This edge is a loop on b, the node that is still in all three graphs, and it enters sub and
  // the root on its way.
  const edge ba = subsub->addEdge(b, b);
  sub->delEdge(ba);
  EXPECT_FALSE(subsub->containsEdge(ba));
  EXPECT_TRUE(root.containsEdge(ba));
}

TEST_F(GraphHierarchy, DeletionFromTheRootIsForGood) {
  const node a = subsub->addNode(), b = sibling->addNode();
  const edge ab = root.addEdge(a, b);
  // This puts the edge and b into sub, so the deletion from the root has to clear elements out of
  // several levels.
  sub->addEdge(ab);
  root.delNode(a);
  for (Graph *g : {&root, sub, subsub, sibling}) {
    EXPECT_FALSE(g->containsNode(a)) << g->getName();
    EXPECT_FALSE(g->containsEdge(ab)) << g->getName();
  }
  // b was only the other end of the deleted edge, so it stays wherever it was.
  EXPECT_TRUE(sibling->containsNode(b));
  EXPECT_NE(subsub->addNode(), a);
}

TEST_F(GraphHierarchy, DelSubGraphOnlyTakesDirectSubGraphs) {
  ErrorCapture errors;
  // subsub lies two levels below the root. The call must refuse it with a message and leave it in
  // place under sub.
  root.delSubGraph(subsub);
  EXPECT_THAT(errors.text(), HasSubstr("delSubGraph"));
  EXPECT_THAT(sub->subGraphs(), ElementsAre(subsub));
  // From here on sub and subsub point at deleted graphs, so only the root is asked.
  root.delSubGraph(sub);
  EXPECT_THAT(root.subGraphs(), ElementsAre(sibling));
}
