// Checks of the tree ranking: the whole-graph ranking against a recursive pre-order walk of the
// graph, whatever order the node positions and the out-edges follow, on sub-graphs, and its
// refusal of graphs that are not rooted trees.
#include "sunburst/RankedTree.h"

#include "host/Graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using sunburst::RankedTree;

// The ranking a recursive pre-order walk gives, children in out-edge order.
RankedTree walkedRanking(const kel::Graph &g, kel::node root) {
  RankedTree t;
  std::function<void(kel::node)> visit = [&](kel::node v) {
    const std::size_t k = t.order.size();
    t.order.push_back(v);
    t.childCount.push_back(g.childCount(v));
    t.subtreeSize.push_back(0);
    g.forEachChild(v, [&](kel::node c) { visit(c); });
    t.subtreeSize[k] = static_cast<unsigned int>(t.order.size() - k);
  };
  visit(root);
  return t;
}

void expectSameRanking(const RankedTree &got, const RankedTree &want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(got.order[k], want.order[k]) << "rank " << k;
    ASSERT_EQ(got.childCount[k], want.childCount[k]) << "rank " << k;
    ASSERT_EQ(got.subtreeSize[k], want.subtreeSize[k]) << "rank " << k;
  }
}

// A random recursive tree: node k's parent is a uniformly chosen earlier node (index order).
std::vector<int> randomParents(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> parent(n, -1);
  for (int k = 1; k < n; ++k)
    parent[k] = std::uniform_int_distribution<int>(0, k - 1)(random);
  return parent;
}

// Tree nodes k = 0 .. n - 1 ordered depth first, children in index order.
std::vector<int> preOrderOf(const std::vector<int> &parent) {
  std::vector<std::vector<int>> kids(parent.size());
  for (std::size_t k = 1; k < parent.size(); ++k)
    kids[parent[k]].push_back(static_cast<int>(k));
  std::vector<int> order, stack{0};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    order.push_back(v);
    stack.insert(stack.end(), kids[v].rbegin(), kids[v].rend());
  }
  return order;
}

// How a test tree's nodes and edges are handed to the graph.
struct Numbering {
  std::string name;
  // The order the tree's nodes are created in (a permutation of 0 .. n - 1).
  std::function<std::vector<int>(const std::vector<int> &parent)> nodes;
  // Whether the edges are added in a shuffled order rather than in index order of the child.
  bool shuffledEdges;
  // Whether extra nodes are made among the tree's and deleted again, which moves the last
  // nodes into the freed positions.
  bool deletions;
};

std::vector<int> identity(const std::vector<int> &parent) {
  std::vector<int> order(parent.size());
  std::iota(order.begin(), order.end(), 0);
  return order;
}

TEST(RankedTree, RanksEveryNumberingAsAPreOrderWalkDoes) {
  const std::vector<Numbering> numberings = {
      {"creation", identity, false, false},
      {"pre-order", preOrderOf, false, false},
      {"reversed",
       [](const std::vector<int> &parent) {
         std::vector<int> order = identity(parent);
         std::reverse(order.begin(), order.end());
         return order;
       },
       false, false},
      {"shuffled",
       [](const std::vector<int> &parent) {
         std::vector<int> order = identity(parent);
         std::shuffle(order.begin(), order.end(), std::mt19937(7));
         return order;
       },
       true, false},
      {"creation, edges shuffled", identity, true, false},
      {"creation, holes filled", identity, false, true},
  };
  const std::vector<std::vector<int>> trees = {
      {-1},
      {-1, 0},
      randomParents(300, 1),
      randomParents(1000, 2),
      [] { // a chain
        std::vector<int> parent(500);
        std::iota(parent.begin(), parent.end(), -1);
        return parent;
      }(),
      [] { // a star
        std::vector<int> parent(200, 0);
        parent[0] = -1;
        return parent;
      }(),
  };
  for (const Numbering &numbering : numberings) {
    for (const std::vector<int> &parent : trees) {
      SCOPED_TRACE(numbering.name + ", " + std::to_string(parent.size()) + " nodes");
      kel::Graph g;
      std::vector<kel::node> node(parent.size());
      std::vector<kel::node> extra;
      for (int k : numbering.nodes(parent)) {
        node[k] = g.addNode();
        if (numbering.deletions && k % 3 == 0)
          extra.push_back(g.addNode());
      }
      for (kel::node n : extra)
        g.delNode(n);
      std::vector<int> edgeOrder(parent.size() - 1);
      std::iota(edgeOrder.begin(), edgeOrder.end(), 1);
      if (numbering.shuffledEdges)
        std::shuffle(edgeOrder.begin(), edgeOrder.end(), std::mt19937(11));
      for (int k : edgeOrder)
        g.addEdge(node[parent[k]], node[k]);

      RankedTree t;
      ASSERT_TRUE(sunburst::rankTree(&g, t));
      expectSameRanking(t, walkedRanking(g, node[0]));
    }
  }
}

TEST(RankedTree, RanksATreeSubGraphByItsOwnEdges) {
  kel::Graph g;
  std::vector<kel::node> n;
  for (int k = 0; k < 8; ++k)
    n.push_back(g.addNode());
  for (int k = 1; k < 8; ++k)
    g.addEdge(n[(k - 1) / 2], n[k]);
  // The sub-graph holds the subtree of n[1] (n[1], n[3], n[4]) and n[2] below n[4], its edges
  // added children first.
  kel::Graph *sub = g.addSubGraph();
  sub->addNode(n[4]);
  sub->addNode(n[1]);
  sub->addNode(n[3]);
  sub->addEdge(sub->getRoot()->addEdge(n[4], n[2]));
  sub->addEdge(g.edgeArray()[3 - 1]); // n[1] -> n[3]
  sub->addEdge(g.edgeArray()[4 - 1]); // n[1] -> n[4]

  RankedTree t;
  ASSERT_TRUE(sunburst::rankTree(sub, t));
  expectSameRanking(t, walkedRanking(*sub, n[1]));
  EXPECT_EQ(t.order, (std::vector<kel::node>{n[1], n[3], n[4], n[2]}));
}

TEST(RankedTree, RefusesGraphsThatAreNotRootedTrees) {
  struct Case {
    std::string name;
    int nodes;
    std::vector<std::pair<int, int>> edges;
  };
  const std::vector<Case> cases = {
      {"no node", 0, {}},
      {"two roots", 3, {{0, 1}}},
      {"a node with two parents", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
      {"a cycle through the root's child", 3, {{0, 1}, {1, 2}, {2, 1}}},
      {"a cycle apart from the tree", 5, {{0, 1}, {2, 3}, {3, 4}, {4, 2}}},
      {"a node whose only parent is itself", 3, {{0, 1}, {2, 2}}},
      {"no root at all", 2, {{0, 1}, {1, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kel::Graph g;
    std::vector<kel::node> n;
    for (int k = 0; k < c.nodes; ++k)
      n.push_back(g.addNode());
    for (const auto &[from, to] : c.edges)
      g.addEdge(n[from], n[to]);
    RankedTree t;
    t.order.push_back(kel::node(0)); // left over from an earlier ranking
    EXPECT_FALSE(sunburst::rankTree(&g, t));
    EXPECT_EQ(t.size(), 0u);
    EXPECT_TRUE(t.childCount.empty());
    EXPECT_TRUE(t.subtreeSize.empty());
  }
  RankedTree t;
  EXPECT_FALSE(sunburst::rankTree(nullptr, t));
}

} // namespace
