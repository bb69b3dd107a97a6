// Tests of inner nodes' own values: dropped, or kept as a last "(self)" child.
#include "tree/InnerValues.h"

#include <gtest/gtest.h>

using namespace sunburst_cli;

namespace {

// root (own 7)
// +- a (own 2)
// |  +- a1  3
// +- b  5       (a leaf keeps its size)
// +- c          (inner, no value of its own)
//    +- c1  1
Hierarchy fixture() {
  Hierarchy t;
  const int root = t.addNode("root", -1, 7);
  const int a = t.addNode("a", root, 2);
  t.addNode("a1", a, 3);
  t.addNode("b", root, 5);
  const int c = t.addNode("c", root);
  t.addNode("c1", c, 1);
  return t;
}

// Every node's path and size, in pre-order.
std::vector<std::pair<std::string, double>> rows(const Hierarchy &t) {
  std::vector<std::pair<std::string, double>> all;
  for (int i : t.preOrder())
    all.emplace_back(t.pathOf(i), t.nodes[i].size);
  return all;
}

} // namespace

TEST(InnerValues, IgnoreDropsThemAndSelfMovesThemIntoALastChild) {
  using Rows = std::vector<std::pair<std::string, double>>;
  Hierarchy ignored = fixture();
  EXPECT_EQ(applyInnerValues(ignored, InnerValues::Ignore), 2);
  EXPECT_EQ(rows(ignored), (Rows{{"root", 0},
                                 {"root/a", 0},
                                 {"root/a/a1", 3},
                                 {"root/b", 5},
                                 {"root/c", 0},
                                 {"root/c/c1", 1}}));
  EXPECT_EQ(ignored.subtreeSize(0), 9);

  Hierarchy kept = fixture();
  EXPECT_EQ(applyInnerValues(kept, InnerValues::Self), 2);
  EXPECT_EQ(rows(kept), (Rows{{"root", 0},
                              {"root/a", 0},
                              {"root/a/a1", 3},
                              {"root/a/(self)", 2},
                              {"root/b", 5},
                              {"root/c", 0},
                              {"root/c/c1", 1},
                              {"root/(self)", 7}}));
  EXPECT_EQ(kept.subtreeSize(0), 18);
  // Applying again finds nothing: the values now sit on leaves.
  EXPECT_EQ(applyInnerValues(kept, InnerValues::Self), 0);
}

TEST(InnerValues, ALoneRootIsALeafAndKeepsItsValue) {
  Hierarchy t;
  t.addNode("only", -1, 4);
  EXPECT_EQ(applyInnerValues(t, InnerValues::Self), 0);
  EXPECT_EQ(t.size(), 1);
  EXPECT_EQ(t.nodes[0].size, 4);
}

TEST(InnerValues, ParsesTheTwoModesOnly) {
  InnerValues mode = InnerValues::Ignore;
  EXPECT_TRUE(parseInnerValues("self", mode));
  EXPECT_EQ(mode, InnerValues::Self);
  EXPECT_TRUE(parseInnerValues("ignore", mode));
  EXPECT_EQ(mode, InnerValues::Ignore);
  for (const char *bad : {"", "Self", "keep", "self "})
    EXPECT_FALSE(parseInnerValues(bad, mode)) << bad;
}
