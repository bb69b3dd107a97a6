// Tests of the Hierarchy walks on a small fixed tree.
#include "tree/Hierarchy.h"

#include <gtest/gtest.h>

using sunburst_cli::Hierarchy;

namespace {

// root
// +- a        (inner, own size 100: must not count)
// |  +- a1  3
// |  +- a2  4
// +- b  5
// +- c        (inner)
//    +- c1    (inner)
//       +- x  1.5
Hierarchy fixture() {
  Hierarchy t;
  const int root = t.addNode("root", -1);
  const int a = t.addNode("a", root, 100);
  t.addNode("a1", a, 3);
  t.addNode("a2", a, 4);
  t.addNode("b", root, 5);
  const int c = t.addNode("c", root);
  const int c1 = t.addNode("c1", c);
  t.addNode("x", c1, 1.5);
  return t;
}

} // namespace

TEST(Hierarchy, AddNodeLinksParentAndChildInOrder) {
  const Hierarchy t = fixture();
  ASSERT_EQ(t.size(), 8);
  EXPECT_EQ(t.nodes[0].parent, -1);
  EXPECT_EQ(t.nodes[0].children, (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(t.nodes[1].children, (std::vector<int>{2, 3}));
  EXPECT_EQ(t.nodes[7].parent, 6);
}

TEST(Hierarchy, PathOfJoinsNamesFromTheRoot) {
  const Hierarchy t = fixture();
  EXPECT_EQ(t.pathOf(0), "root");
  EXPECT_EQ(t.pathOf(3), "root/a/a2");
  EXPECT_EQ(t.pathOf(7, ';'), "root;c;c1;x");
}

TEST(Hierarchy, SubtreeSizesIgnoreInnerNodesOwnSizes) {
  const Hierarchy t = fixture();
  const std::vector<double> all = t.subtreeSizes();
  const std::vector<double> expected{13.5, 7, 3, 4, 5, 1.5, 1.5, 1.5};
  EXPECT_EQ(all, expected);
  for (int i = 0; i < t.size(); ++i)
    EXPECT_EQ(t.subtreeSize(i), expected[i]) << "node " << i;
}

TEST(Hierarchy, PreOrderAndDepths) {
  const Hierarchy t = fixture();
  EXPECT_EQ(t.preOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(t.preOrder(5), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(t.depths(), (std::vector<int>{0, 1, 2, 2, 1, 1, 2, 3}));
}

TEST(Hierarchy, DeepChainNeedsNoRecursion) {
  // Deep enough that a recursive walk would risk the stack under the sanitizers.
  Hierarchy t;
  int at = t.addNode("n", -1);
  for (int i = 0; i < 200000; ++i)
    at = t.addNode("n", at);
  t.nodes[at].size = 2;
  EXPECT_EQ(t.subtreeSize(0), 2);
  EXPECT_EQ(t.subtreeSizes()[0], 2);
  EXPECT_EQ(t.depths()[at], 200000);
}

TEST(Hierarchy, WalksFollowTheTreeWhenIndicesAreNotInPreOrder) {
  // root with branches 1, 2, 3; leaves 4..30 are dealt to the branches in turn, so every
  // branch's children are spread over the whole index range.
  Hierarchy t;
  t.addNode("root", -1);
  for (int b = 1; b <= 3; ++b)
    t.addNode("branch", 0);
  for (int k = 0; k < 27; ++k)
    t.addNode("leaf", 1 + k % 3, k + 1);

  std::vector<int> expectedOrder{0};
  double branchSum[3] = {0, 0, 0};
  for (int b = 0; b < 3; ++b) {
    expectedOrder.push_back(1 + b);
    for (int k = b; k < 27; k += 3) {
      expectedOrder.push_back(4 + k);
      branchSum[b] += k + 1;
    }
  }
  const std::vector<int> order = t.preOrder();
  EXPECT_EQ(order, expectedOrder);
  EXPECT_EQ(t.preOrder(2), (std::vector<int>{2, 5, 8, 11, 14, 17, 20, 23, 26, 29}));

  std::vector<double> expectedSums(t.nodes.size());
  expectedSums[0] = branchSum[0] + branchSum[1] + branchSum[2];
  for (int b = 0; b < 3; ++b)
    expectedSums[1 + b] = branchSum[b];
  for (int k = 0; k < 27; ++k)
    expectedSums[4 + k] = k + 1;
  EXPECT_EQ(t.subtreeSizes(), expectedSums);
  EXPECT_EQ(t.subtreeSizes(order), expectedSums);
}

TEST(Hierarchy, PreOrderOfIndicesThatNearlyFollowIt) {
  // Child lists by index (parents left out: the walks follow the lists), and the pre-order
  // they give. Trees whose index order is their pre-order take a shortcut; the others must
  // not be taken for such.
  struct Case {
    const char *what;
    std::vector<std::vector<int>> children;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"in index order", {{1, 3}, {2}, {}, {}}, {0, 1, 2, 3}},
      {"siblings listed backwards", {{2, 1}, {}, {}}, {0, 2, 1}},
      {"a sibling before its elder's subtree", {{1, 2}, {3}, {}, {}}, {0, 1, 3, 2}},
      {"a last index out of the root's reach", {{1, 2}, {}, {}, {}}, {0, 1, 2}},
      {"a child listed twice", {{1, 1}, {}}, {0, 1, 1}},
      {"a lone root", {{}}, {0}},
  };
  for (const Case &c : cases) {
    Hierarchy t;
    for (const std::vector<int> &children : c.children) {
      t.nodes.emplace_back();
      t.nodes.back().children = children;
    }
    EXPECT_EQ(t.preOrder(), c.order) << c.what;
  }
}
