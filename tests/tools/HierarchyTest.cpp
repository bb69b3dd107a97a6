// Tests of the Hierarchy walks on a small fixed tree.
#include "Hierarchy.h"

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
