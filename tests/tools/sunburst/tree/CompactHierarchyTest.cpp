// The compact form of a hierarchy holds the same nodes at the same indices and walks them as the
// hierarchy does, on trees in index pre-order, out of it, and breaking the tree invariant.
#include "tree/CompactHierarchy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace sunburst_cli;

namespace {

// root -> a (a1, a2), b: the indices are the pre-order.
Hierarchy inPreOrder() {
  Hierarchy t;
  const int root = t.addNode("root", -1);
  const int a = t.addNode("a", root, 100); // an inner node with a size of its own
  t.addNode("a1", a, 3);
  t.addNode("", a, 4); // an empty name
  t.addNode("b", root, 5);
  return t;
}

// root -> c (x), b, where c and its child come after b: indices out of pre-order; names longer
// than a short string holds, and one with a NUL byte.
Hierarchy outOfPreOrder() {
  Hierarchy t;
  const int root = t.addNode("root", -1);
  t.addNode(std::string("b\0b", 3), root, 2.5);
  const int c = t.addNode("a name longer than any short string keeps in place", root);
  t.addNode("x", c, 1.5);
  // c is the root's first child.
  std::swap(t.nodes[root].children[0], t.nodes[root].children[1]);
  return t;
}

// A node whose parent link points nowhere in reach: the root does not list it.
Hierarchy brokenInvariant() {
  Hierarchy t = inPreOrder();
  HierarchyNode lost;
  lost.name = "lost";
  lost.size = 7;
  lost.parent = 1;
  t.nodes.push_back(lost);
  return t;
}

void expectSameNodes(const CompactHierarchy &compact, const Hierarchy &h, const char *label) {
  ASSERT_EQ(compact.size(), h.size()) << label;
  for (std::size_t i = 0; i < h.nodes.size(); ++i) {
    const CompactNode n = compact.nodes[i];
    EXPECT_EQ(n.name, h.nodes[i].name) << label << ", node " << i;
    EXPECT_EQ(n.parent, h.nodes[i].parent) << label << ", node " << i;
    EXPECT_EQ(std::vector<int>(n.children.begin(), n.children.end()), h.nodes[i].children)
        << label << ", node " << i;
    EXPECT_EQ(n.children.size(), h.nodes[i].children.size()) << label << ", node " << i;
    EXPECT_EQ(n.children.empty(), h.nodes[i].children.empty()) << label << ", node " << i;
  }
}

} // namespace

TEST(CompactHierarchy, HoldsTheNodesAndWalksThemAsTheHierarchyDoes) {
  const struct {
    const char *label;
    Hierarchy tree;
  } cases[] = {{"in pre-order", inPreOrder()},
               {"out of pre-order", outOfPreOrder()},
               {"a node out of reach", brokenInvariant()},
               {"a lone root", [] {
                  Hierarchy t;
                  t.addNode("only", -1, 9);
                  return t;
                }()}};
  for (const auto &c : cases) {
    const CompactHierarchy copied(c.tree);
    Hierarchy moved = c.tree;
    const CompactHierarchy taken(std::move(moved));
    EXPECT_TRUE(moved.empty()) << c.label;
    expectSameNodes(copied, c.tree, c.label);
    expectSameNodes(taken, c.tree, c.label);
    const std::vector<int> order = c.tree.preOrder();
    EXPECT_EQ(taken.preOrder(), order) << c.label;
    EXPECT_EQ(taken.depths(), c.tree.depths()) << c.label;
  }
}

TEST(CompactHierarchy, AnEmptyHierarchyStaysEmpty) {
  const CompactHierarchy compact{Hierarchy()};
  EXPECT_TRUE(compact.empty());
  EXPECT_EQ(compact.size(), 0);
  EXPECT_TRUE(compact.preOrder().empty());
  EXPECT_TRUE(compact.depths().empty());
}

TEST(CompactHierarchy, AStructureSetAsideComesBackFromTheChildListsOnlyWhenTheyTellIt) {
  // An index pre-order whose second child names the wrong parent: the lists do not tell it.
  Hierarchy misnamed = inPreOrder();
  misnamed.nodes[3].parent = 0;
  // One that lists a child twice, the second time after another child.
  Hierarchy twice = inPreOrder();
  twice.nodes[1].children.push_back(2);
  Hierarchy deep; // a chain, then a fan: lists of every length in pre-order
  deep.addNode("r", -1);
  for (int i = 1; i < 5; ++i)
    deep.addNode("c" + std::to_string(i), i - 1);
  for (int i = 0; i < 4; ++i)
    deep.addNode("f" + std::to_string(i), 2);
  const struct {
    const char *label;
    Hierarchy tree;
    bool toldByLists;
  } cases[] = {{"in pre-order", inPreOrder(), true},
               {"a chain and a fan", deep, true},
               {"a lone root",
                [] {
                  Hierarchy t;
                  t.addNode("only", -1, 9);
                  return t;
                }(),
                true},
               {"out of pre-order", outOfPreOrder(), false},
               {"a node out of reach", brokenInvariant(), false},
               {"a parent misnamed", misnamed, false},
               {"a child listed twice", twice, false}};
  for (const auto &c : cases) {
    const Hierarchy &tree = c.tree;
    const auto childCount = [&tree](std::size_t i) { return tree.nodes[i].children.size(); };
    const auto childrenOf = [&tree](std::size_t i, const auto &add) {
      for (int child : tree.nodes[i].children)
        add(child);
    };
    // All at once, and one node at a time from the last.
    const auto atOnce = [](std::size_t count, const auto &fill) { fill(0, count); };
    const auto lastFirst = [](std::size_t count, const auto &fill) {
      for (std::size_t i = count; i-- > 0;)
        fill(i, i + 1);
    };
    for (bool oneByOne : {false, true}) {
      const auto restore = [&](CompactHierarchy &compact) {
        if (oneByOne)
          compact.restoreStructure(childCount, childrenOf, lastFirst);
        else
          compact.restoreStructure(childCount, childrenOf, atOnce);
      };
      CompactHierarchy compact(tree);
      EXPECT_EQ(compact.setStructureAside(), c.toldByLists) << c.label;
      EXPECT_EQ(compact.size(), tree.size()) << c.label;
      EXPECT_FALSE(compact.setStructureAside()) << c.label << ": already aside or kept";
      restore(compact);
      expectSameNodes(compact, tree, c.label);
      EXPECT_EQ(compact.preOrder(), tree.preOrder()) << c.label;
      EXPECT_EQ(compact.depths(), tree.depths()) << c.label;
      restore(compact); // once back, nothing more happens
      expectSameNodes(compact, tree, c.label);
    }
  }
  CompactHierarchy empty{Hierarchy()};
  EXPECT_FALSE(empty.setStructureAside());
}
