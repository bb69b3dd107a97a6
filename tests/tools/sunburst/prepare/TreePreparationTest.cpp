// Tests of tree preparation: cutting at a depth, sorting siblings, merging narrow siblings.
#include "prepare/TreePreparation.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace sunburst_cli;

namespace {

// A root with children of the given leaf sizes.
Hierarchy fan(const std::vector<double> &sizes) {
  Hierarchy t;
  t.addNode("root", -1);
  for (std::size_t i = 0; i < sizes.size(); ++i)
    t.addNode("n" + std::to_string(i), 0, sizes[i]);
  return t;
}

std::vector<std::string> childNames(const Hierarchy &t, int i) {
  std::vector<std::string> names;
  for (int c : t.nodes[i].children)
    names.push_back(t.nodes[c].name);
  return names;
}

// Every parent lists its children once and every child points back: the Hierarchy invariant.
void expectConsistent(const Hierarchy &t) {
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.nodes[0].parent, -1);
  std::vector<int> listed(t.nodes.size(), 0);
  for (int i = 0; i < t.size(); ++i)
    for (int c : t.nodes[i].children) {
      ++listed[c];
      EXPECT_EQ(t.nodes[c].parent, i);
    }
  for (int i = 1; i < t.size(); ++i)
    EXPECT_EQ(listed[i], 1) << "node " << i;
  EXPECT_EQ(static_cast<int>(t.preOrder().size()), t.size());
}

// root -> a(a1 2, a2 (a21 1, a22 1)), b 3
Hierarchy twoLevels() {
  Hierarchy t;
  t.addNode("root", -1);
  const int a = t.addNode("a", 0);
  t.addNode("a1", a, 2);
  const int a2 = t.addNode("a2", a);
  t.addNode("a21", a2, 1);
  t.addNode("a22", a2, 1);
  t.addNode("b", 0, 3);
  return t;
}

// Gives `t` a root over big (90) and mid, which holds x (5) and y (4) and the narrow children
// that the caller adds; returns mid.
int bigAndMid(Hierarchy &t) {
  t.addNode("root", -1);
  t.addNode("big", 0, 90);
  const int mid = t.addNode("mid", 0);
  t.addNode("x", mid, 5);
  t.addNode("y", mid, 4);
  return mid;
}

} // namespace

TEST(CutAtDepth, CutNodesBecomeLeavesWithTheirSubtreeSize) {
  struct Case {
    int depth;
    int removed;
    std::vector<std::string> paths;
    std::vector<double> sizes; // per remaining node, pre-order
  };
  const Case cases[] = {
      {0, 6, {"root"}, {7}},
      {1, 4, {"root", "root/a", "root/b"}, {0, 4, 3}},
      {2, 2, {"root", "root/a", "root/a/a1", "root/a/a2", "root/b"}, {0, 0, 2, 2, 3}},
      {3,
       0,
       {"root", "root/a", "root/a/a1", "root/a/a2", "root/a/a2/a21", "root/a/a2/a22", "root/b"},
       {0, 0, 2, 0, 1, 1, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    Hierarchy t = twoLevels();
    EXPECT_EQ(cutAtDepth(t, c.depth), c.removed);
    expectConsistent(t);
    ASSERT_EQ(t.size(), static_cast<int>(c.paths.size()));
    for (int i = 0; i < t.size(); ++i) {
      EXPECT_EQ(t.pathOf(i), c.paths[i]);
      EXPECT_EQ(t.nodes[i].size, c.sizes[i]) << t.pathOf(i);
    }
    EXPECT_EQ(t.subtreeSize(0), 7);
  }
}

// A table's rows may name a node's parent only after the node: root -> mid (index 2) -> deep
// (index 1, size 4), root -> leaf 1.
TEST(CutAtDepth, FindsTheDeepNodesOfATreeStoredChildrenFirst) {
  const auto childrenFirst = [] {
    Hierarchy t;
    t.nodes.resize(4);
    t.nodes[0] = {"root", 0, -1, {2, 3}};
    t.nodes[1] = {"deep", 4, 2, {}};
    t.nodes[2] = {"mid", 0, 0, {1}};
    t.nodes[3] = {"leaf", 1, 0, {}};
    return t;
  };
  for (const int depth : {2, 3, 100}) {
    Hierarchy t = childrenFirst();
    EXPECT_EQ(cutAtDepth(t, depth), 0) << "depth " << depth;
    EXPECT_EQ(t.size(), 4);
  }
  Hierarchy t = childrenFirst();
  EXPECT_EQ(cutAtDepth(t, 1), 1);
  expectConsistent(t);
  ASSERT_EQ(t.size(), 3);
  EXPECT_EQ(t.pathOf(1), "root/mid");
  EXPECT_EQ(t.nodes[1].size, 4);
  EXPECT_TRUE(t.nodes[1].children.empty());
}

TEST(SortBySize, LargestSubtreeFirstAndTiesKeepInputOrder) {
  Hierarchy t;
  t.addNode("root", -1);
  t.addNode("small", 0, 1);
  const int inner = t.addNode("inner", 0); // subtree 5, own size ignored
  t.addNode("tieA", 0, 2);
  t.addNode("big", 0, 9);
  t.addNode("tieB", 0, 2);
  t.addNode("i1", inner, 2);
  t.addNode("i2", inner, 3);
  sortBySize(t);
  EXPECT_EQ(childNames(t, 0), (std::vector<std::string>{"big", "inner", "tieA", "tieB", "small"}));
  EXPECT_EQ(childNames(t, inner), (std::vector<std::string>{"i2", "i1"}));
  expectConsistent(t);
}

TEST(SortBySize, ManyTiesKeepInputOrder) {
  // Long enough runs of equal sizes that an unstable sort would reorder them.
  std::vector<double> sizes;
  for (int i = 0; i < 200; ++i)
    sizes.push_back(i % 4);
  Hierarchy t = fan(sizes);
  sortBySize(t);
  std::vector<std::string> expected;
  for (int size = 3; size >= 0; --size)
    for (int i = 0; i < 200; ++i)
      if (i % 4 == size)
        expected.push_back("n" + std::to_string(i));
  EXPECT_EQ(childNames(t, 0), expected);
}

TEST(MergeNarrowSiblings, NarrowSiblingsBecomeOneNMoreLeafAtTheEnd) {
  // Sizes out of 100: 1% of 360 degrees is 3.6 degrees.
  Hierarchy t = fan({50, 1, 30, 2, 15, 1, 1});
  EXPECT_EQ(mergeNarrowSiblings(t, 10.0), 4); // 1, 2, 1, 1 are under 10 degrees
  expectConsistent(t);
  EXPECT_EQ(childNames(t, 0), (std::vector<std::string>{"n0", "n2", "n4", "4 more"}));
  const int merged = t.nodes[0].children.back();
  EXPECT_EQ(t.nodes[merged].size, 5);
  EXPECT_TRUE(t.nodes[merged].children.empty());
  EXPECT_EQ(t.subtreeSize(0), 100); // nothing lost, nothing overflows the parent
}

TEST(MergeNarrowSiblings, LeavesALoneNarrowChildAndWideOnesAlone) {
  Hierarchy lone = fan({97, 3});
  EXPECT_EQ(mergeNarrowSiblings(lone, 20.0), 0);
  EXPECT_EQ(childNames(lone, 0), (std::vector<std::string>{"n0", "n1"}));
  Hierarchy wide = fan({50, 50});
  EXPECT_EQ(mergeNarrowSiblings(wide, 20.0), 0);
  Hierarchy off = fan({99, 0.5, 0.5});
  EXPECT_EQ(mergeNarrowSiblings(off, 0.0), 0);
}

TEST(MergeNarrowSiblings, AnglesFollowTheParentsShareAndMergedSubtreesGo) {
  // root: big (90) and mid (10, 36 degrees). mid's children share 36 degrees: x 5 (18), y 4
  // (14.4), z 0.5 and w 0.5 (1.8 each). With a 5 degree threshold only z and w merge, though
  // each of them is 5% of its parent.
  Hierarchy t;
  const int mid = bigAndMid(t);
  const int z = t.addNode("z", mid);
  t.addNode("z1", z, 0.25);
  t.addNode("z2", z, 0.25);
  t.addNode("w", mid, 0.5);
  EXPECT_EQ(mergeNarrowSiblings(t, 5.0), 2);
  expectConsistent(t);
  ASSERT_EQ(t.size(), 6); // z1 and z2 went with z
  const int newMid = t.nodes[0].children[1];
  EXPECT_EQ(childNames(t, newMid), (std::vector<std::string>{"x", "y", "2 more"}));
  EXPECT_EQ(t.subtreeSize(newMid), 10);
}

TEST(MergeNarrowSiblings, NothingIsMergedInsideAMergedSiblingsSubtree) {
  // z and w merge under mid as above; z's subtree is two levels deep, with nodes of several
  // children below it, so merging inside it would add "N more" nodes that lose their parent.
  Hierarchy t;
  const int mid = bigAndMid(t);
  const int z = t.addNode("z", mid);
  for (int k = 0; k < 2; ++k) {
    const int inner = t.addNode("z" + std::to_string(k), z);
    for (int j = 0; j < 3; ++j) {
      const int below = t.addNode("deep", inner);
      t.addNode("p", below, 0.02);
      t.addNode("q", below, 0.02);
      t.addNode("r", below, 0.00166);
    }
  }
  t.addNode("w", mid, 0.5);
  EXPECT_EQ(mergeNarrowSiblings(t, 5.0), 2);
  expectConsistent(t);
  ASSERT_EQ(t.size(), 6); // root, big, mid, x, y, "2 more"
  const int newMid = t.nodes[0].children[1];
  EXPECT_EQ(childNames(t, newMid), (std::vector<std::string>{"x", "y", "2 more"}));
  EXPECT_NEAR(t.nodes[t.nodes[newMid].children.back()].size, 0.5 + 6 * 0.04166, 1e-9);
}

TEST(MergeNarrowSiblings, ZeroSizedLeavesWeighLikeTheLayoutsFloor) {
  // Sizes 0 weigh 0.00001 in the layout; among 10 such leaves each gets 36 degrees.
  Hierarchy zeros = fan(std::vector<double>(10, 0.0));
  EXPECT_EQ(mergeNarrowSiblings(zeros, 30.0), 0);
  EXPECT_EQ(mergeNarrowSiblings(zeros, 40.0), 10);
  EXPECT_EQ(childNames(zeros, 0), (std::vector<std::string>{"10 more"}));
}

TEST(Prepare, CutsThenSortsThenMerges) {
  // Cut first: a's subtree (4) folds into a, which then sorts ahead of b (3); a tail of tiny
  // leaves merges into one node placed last.
  Hierarchy t = twoLevels();
  for (int i = 0; i < 5; ++i)
    t.addNode("tiny" + std::to_string(i), 0, 0.01);
  PreparationOptions options;
  options.maxDepth = 1;
  options.sort = true;
  options.minAngle = 1.0;
  const PreparationReport report = prepare(t, options);
  EXPECT_EQ(report.cutNodes, 4);
  EXPECT_EQ(report.mergedNodes, 5);
  EXPECT_TRUE(report.changedLeaves());
  EXPECT_EQ(childNames(t, 0), (std::vector<std::string>{"a", "b", "5 more"}));
  expectConsistent(t);
}

TEST(CountLeaves, EveryLeafWeighsOne) {
  Hierarchy t = twoLevels();
  countLeaves(t);
  EXPECT_EQ(t.subtreeSize(0), 4);
  PreparationOptions options;
  options.maxDepth = 1;
  prepare(t, options);
  // The cut keeps the counts: a stands for its three leaves.
  EXPECT_EQ(t.nodes[t.nodes[0].children[0]].size, 3);
}
