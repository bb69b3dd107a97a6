// The rooted-tree test over small shapes, sub-graphs and a very deep chain.
#include "host/TreeTest.h"
#include "host/Graph.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace kel;

namespace {

struct Shape {
  const char *name;
  unsigned int nodes;
  std::vector<std::pair<unsigned int, unsigned int>> edges; // by creation index
  bool tree;
};

class TreeShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(TreeShapes, IsTreeAnswers) {
  const Shape &shape = GetParam();
  Graph g;
  std::vector<node> nodes;
  for (unsigned int i = 0; i < shape.nodes; ++i)
    nodes.push_back(g.addNode());
  for (auto [s, t] : shape.edges)
    g.addEdge(nodes[s], nodes[t]);
  EXPECT_EQ(TreeTest::isTree(&g), shape.tree);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TreeShapes,
    ::testing::Values(Shape{"empty", 0, {}, false}, Shape{"one_node", 1, {}, true},
                      Shape{"chain", 4, {{0, 1}, {1, 2}, {2, 3}}, true},
                      Shape{"star", 4, {{0, 1}, {0, 2}, {0, 3}}, true},
                      Shape{"root_not_first", 3, {{1, 0}, {1, 2}}, true},
                      Shape{"two_roots", 3, {{0, 2}, {1, 2}}, false},
                      Shape{"two_parents", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, false},
                      Shape{"double_edge", 2, {{0, 1}, {0, 1}}, false},
                      Shape{"cycle_below_root", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}}, false},
                      Shape{"cycle_apart_from_root", 3, {{1, 2}, {2, 1}}, false},
                      Shape{"cycle_without_root", 3, {{0, 1}, {1, 2}, {2, 0}}, false},
                      Shape{"loop_on_a_leaf", 2, {{0, 1}, {1, 1}}, false},
                      Shape{"lone_loop", 2, {{1, 1}}, false},
                      Shape{"disconnected", 3, {{0, 1}}, false}),
    [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });

TEST(TreeTest, NullGraphIsNotATree) {
  EXPECT_FALSE(TreeTest::isTree(nullptr));
}

TEST(TreeTest, ASubGraphIsJudgedOnItsOwnElements) {
  Graph root;
  const node r = root.addNode(), a = root.addNode(), b = root.addNode();
  const edge ra = root.addEdge(r, a);
  root.addEdge(r, b);
  root.addEdge(a, b); // b has two parents in the root
  Graph *sub = root.addSubGraph();
  sub->addEdge(ra);
  sub->addNode(b); // b without parent here: a second root
  EXPECT_FALSE(TreeTest::isTree(&root));
  EXPECT_FALSE(TreeTest::isTree(sub));
  sub->delNode(b);
  EXPECT_TRUE(TreeTest::isTree(sub));
}

TEST(TreeTest, AChainOfAMillionLevelsIsCheckedWithoutRecursion) {
  Graph g;
  node previous = g.addNode();
  for (int i = 1; i < 1000000; ++i) {
    const node next = g.addNode();
    g.addEdge(previous, next);
    previous = next;
  }
  EXPECT_TRUE(TreeTest::isTree(&g));
  g.addEdge(previous, g.nodeArray()[1]); // the deepest node points back up
  EXPECT_FALSE(TreeTest::isTree(&g));
}

} // namespace
