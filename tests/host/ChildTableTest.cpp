// The flat child table of a graph: for every node position, the positions of its children in
// out-edge order, on graphs whose node ids and positions differ (deletions, sub-graphs), read on
// one thread or on a team.
#include "Drain.h"

#include "host/ChildTable.h"
#include "host/Graph.h"
#include "host/ThreadTeam.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace kel;

namespace {

// What the table should hold, read through the graph's child iterators.
std::vector<std::vector<unsigned int>> childPositions(const Graph &g) {
  std::vector<std::vector<unsigned int>> expected;
  for (node n : g.nodeArray()) {
    expected.emplace_back();
    for (node c : sunburst_test::drain(g.children(n)))
      expected.back().push_back(g.nodePosition(c));
  }
  return expected;
}

std::vector<std::vector<unsigned int>> tableRows(const ChildTable &t) {
  std::vector<std::vector<unsigned int>> rows;
  for (unsigned int p = 0; p < t.size(); ++p) {
    rows.emplace_back(t.begin(p), t.end(p));
    EXPECT_EQ(t.childCount(p), rows.back().size()) << "position " << p;
  }
  return rows;
}

struct TableCase {
  const char *name;
  // Builds the graph to read and returns it (the root owns any sub-graph it reads).
  std::function<Graph *(Graph &root)> build;
};

TEST(ChildTable, HoldsEveryNodesChildPositionsInOutEdgeOrder) {
  const TableCase cases[] = {
      {"empty graph", [](Graph &g) { return &g; }},
      {"lone node",
       [](Graph &g) {
         g.addNode();
         return &g;
       }},
      {"children added out of id order, a node with many",
       [](Graph &g) {
         std::vector<node> n;
         for (int i = 0; i < 8; ++i)
           n.push_back(g.addNode());
         for (int i : {5, 1, 7, 3, 2})
           g.addEdge(n[0], n[i]);
         g.addEdge(n[3], n[6]);
         g.addEdge(n[3], n[4]);
         g.addEdge(n[6], n[3]); // not a tree: the table does not care
         return &g;
       }},
      {"positions moved by deletions",
       [](Graph &g) {
         std::vector<node> n;
         for (int i = 0; i < 6; ++i)
           n.push_back(g.addNode());
         g.addEdge(n[1], n[5]);
         g.addEdge(n[1], n[4]);
         g.addEdge(n[5], n[2]);
         g.delNode(n[0]);
         g.delNode(n[3]);
         EXPECT_NE(g.nodePosition(n[5]), n[5].id);
         return &g;
       }},
      {"edge positions moved by edge deletions",
       [](Graph &g) {
         std::vector<node> n;
         for (int i = 0; i < 5; ++i)
           n.push_back(g.addNode());
         const edge first = g.addEdge(n[0], n[1]);
         g.addEdge(n[0], n[2]);
         g.addEdge(n[2], n[3]);
         const edge moved = g.addEdge(n[0], n[4]);
         g.delEdge(first);
         EXPECT_NE(g.edgePosition(moved), moved.id);
         return &g;
       }},
      {"a sub-graph holding part of the edges",
       [](Graph &g) {
         std::vector<node> n;
         for (int i = 0; i < 5; ++i)
           n.push_back(g.addNode());
         const edge kept = g.addEdge(n[4], n[2]);
         g.addEdge(n[4], n[1]);
         const edge alsoKept = g.addEdge(n[4], n[0]);
         Graph *sub = g.addSubGraph();
         sub->addNode(n[1]);
         sub->addEdge(alsoKept);
         sub->addEdge(kept);
         return sub;
       }},
  };
  for (const TableCase &c : cases) {
    SCOPED_TRACE(c.name);
    Graph root;
    const Graph *g = c.build(root);
    const ChildTable table(*g);
    EXPECT_EQ(table.size(), g->nodeCount());
    EXPECT_EQ(tableRows(table), childPositions(*g));
  }
}

TEST(ChildTable, ReadOnATeamHoldsWhatOneThreadReads) {
  // Many chunks of nodes and edges: a random tree of creation-order ids, some nodes deleted so
  // that positions differ from ids, and one node with many children, whose list lies on the heap.
  Graph g;
  std::mt19937 random(7);
  std::vector<node> n{g.addNode()};
  for (int k = 1; k < 90000; ++k) {
    const node parent =
        k % 1000 == 0 ? n[0] : n[std::uniform_int_distribution<int>(0, k - 1)(random)];
    n.push_back(g.addNode());
    g.addEdge(parent, n.back());
  }
  for (int k = 1; k < 90000; k += 997)
    g.delNode(n[k]);
  ASSERT_NE(g.nodePosition(n.back()), n.back().id);
  ThreadTeam team(4);
  const ChildTable onTeam(g, &team);
  EXPECT_EQ(onTeam.size(), g.nodeCount());
  EXPECT_EQ(tableRows(onTeam), childPositions(g));
}

TEST(ChildTable, IsASnapshotThatLaterChangesDoNotReach) {
  Graph g;
  const node a = g.addNode(), b = g.addNode();
  g.addEdge(a, b);
  const ChildTable table(g);
  g.addEdge(b, g.addNode());
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.childCount(0), 1u);
  EXPECT_EQ(table.childCount(1), 0u);
}

} // namespace
