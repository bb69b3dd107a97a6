// Tests of the records -> Hierarchy builder: shapes it builds, what it reports, and a table of
// the faults it names.
#include "tree/RecordTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace sunburst_cli;

namespace {

// A record from text: parent "" is none; value < 0 written as NONE is none.
constexpr double NONE = -1e300;
// The defaults leave value and name unset, so a record carries just what a test spells out. An
// empty parent also stays unset, which is what makes the record a root; an empty id is stored as
// it is, for the case of a record without one.
TreeRecord rec(std::string id, std::string parent, double value = NONE,
               const char *name = nullptr) {
  TreeRecord r;
  r.id = std::move(id);
  if (!parent.empty())
    r.parent = std::move(parent);
  // NONE is compared exactly, so other numbers get through: -2 and NaN (NaN != NONE is true) reach
  // the builder, which has to refuse them itself.
  if (value != NONE)
    r.value = value;
  if (name != nullptr)
    r.name = std::string(name);
  return r;
}

// What one build call returned and filled in, kept together so that a test can look at the tree,
// the report and the error after the builder is gone.
struct Built {
  bool ok = false;
  Hierarchy tree;
  RecordTreeReport report;
  std::string error;
};

// Records are added in the order given and without an origin, so messages count them from 1. The
// input name "t.in" starts the expected errors, and "t" is the name a made-up root gets.
Built build(const std::vector<TreeRecord> &records, RecordUnit unit = RecordUnit::Record) {
  RecordTreeBuilder builder({"t.in", unit});
  for (const TreeRecord &r : records)
    builder.add(r);
  Built b;
  b.ok = builder.build("t", b.tree, b.report, b.error);
  return b;
}

// Every node as "path=size", in stored order, and a check of the Hierarchy's invariant.
std::vector<std::string> dump(const Hierarchy &t) {
  std::vector<std::string> rows;
  for (int i = 0; i < t.size(); ++i) {
    const HierarchyNode &n = t.nodes[i];
    // Node 0 has to be the root and the one node without a parent.
    EXPECT_EQ(n.parent < 0, i == 0) << "node " << i;
    // The links are stored in both directions; a child listed under i must name i as its parent.
    for (int c : n.children)
      EXPECT_EQ(t.nodes[c].parent, i) << "child " << c << " of " << i;
    char size[32];
    // %g drops trailing zeros, so a size of 5 prints as "5" and the expected rows stay short.
    std::snprintf(size, sizeof size, "%g", n.size);
    rows.push_back(t.pathOf(i) + "=" + size);
  }
  return rows;
}

} // namespace

TEST(RecordTree, OneRootInPreOrderWithChildrenInRecordOrder) {
  // Children listed before their parent, and a grandchild before its own parent.
  const Built b = build({rec("x", "a", 2), rec("b", "root", 5), rec("a", "root", 9),
                         rec("root", "", NONE, "flare"), rec("y", "a", 3, "why")});
  ASSERT_TRUE(b.ok) << b.error;
  // root's children come as b, a and a's as x, y, the order of their records, though x stands
  // before a in the input. Paths use the name where one is given: root shows as flare and y as
  // why, while b, a and x fall back to their ids.
  EXPECT_EQ(dump(b.tree), (std::vector<std::string>{"flare=0", "flare/b=5", "flare/a=9",
                                                    "flare/a/x=2", "flare/a/why=3"}));
  EXPECT_EQ(b.report.roots, 1u);
  EXPECT_FALSE(b.report.syntheticRoot);
  EXPECT_TRUE(b.report.anyValue);
  EXPECT_EQ(b.report.innerValues, 1u); // a's own 9; the layout ignores it
}

// p and q have no parent, so both hang under an added node "t". q has no value and keeps size 0,
// since its child q1 carries the 4.
TEST(RecordTree, SeveralRootsGetARootNamedAfterTheInput) {
  const Built b = build({rec("p", "", 1), rec("q", ""), rec("q1", "q", 4)});
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(dump(b.tree), (std::vector<std::string>{"t=0", "t/p=1", "t/q=0", "t/q/q1=4"}));
  EXPECT_TRUE(b.report.syntheticRoot);
  EXPECT_EQ(b.report.roots, 2u);
}

// The leaves b and c get size 1; r and a have children and stay 0, so the total is 2.
TEST(RecordTree, WithoutAnyValueEveryLeafCountsOne) {
  const Built b = build({rec("r", ""), rec("a", "r"), rec("b", "r"), rec("c", "a")});
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(dump(b.tree), (std::vector<std::string>{"r=0", "r/a=0", "r/a/c=1", "r/b=1"}));
  EXPECT_FALSE(b.report.anyValue);
}

// Messages are compared whole, including the position: "record 3" for records, ":3" after the
// input name for lines. In the cycle beside a root, the walk from c goes to b, a and back to c; d
// hangs off the cycle without being part of it and is not listed.
TEST(RecordTree, FaultsNameTheRecord) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    std::vector<TreeRecord> records;
    RecordUnit unit;
    std::string error;
  } cases[] = {
      {"no records", {}, RecordUnit::Record, "t.in: the hierarchy has no nodes (no records)"},
      {"unknown parent",
       {rec("r", ""), rec("a", "r"), rec("b", "zz")},
       RecordUnit::Record,
       "t.in: record 3: the parent 'zz' of id 'b' is not the id of any record"},
      {"one id twice",
       {rec("r", ""), rec("a", "r"), rec("a", "r")},
       RecordUnit::Record,
       "t.in: record 3: id 'a' is given twice (first on record 2)"},
      {"one id twice, lines",
       {rec("r", ""), rec("a", "r"), rec("a", "r")},
       RecordUnit::Line,
       "t.in:3: id 'a' is given twice (first on line 2)"},
      {"cycle beside a root",
       {rec("r", ""), rec("c", "b"), rec("a", "c"), rec("b", "a"), rec("d", "a")},
       RecordUnit::Record,
       "t.in: record 2: the parents of ids 'c' -> 'b' -> 'a' -> 'c' form a cycle (each id is "
       "followed by its parent)"},
      {"own parent",
       {rec("r", ""), rec("s", "s")},
       RecordUnit::Record,
       "t.in: record 2: id 's' is its own parent"},
      {"no root",
       {rec("a", "b"), rec("b", "a")},
       RecordUnit::Record,
       "t.in: record 1: the parents of ids 'a' -> 'b' -> 'a' form a cycle (each id is followed "
       "by its parent); no record is a root"},
      {"negative value",
       {rec("r", ""), rec("a", "r", -2)},
       RecordUnit::Record,
       "t.in: record 2: the value of id 'a' is negative"},
      {"value not a number",
       {rec("r", "", nan)},
       RecordUnit::Line,
       "t.in:1: the value of id 'r' is not a finite number"},
      {"empty id",
       {rec("r", ""), rec("", "r")},
       RecordUnit::Record,
       "t.in: record 2: the record has no id"},
  };
  for (const Case &c : cases) {
    const Built b = build(c.records, c.unit);
    EXPECT_FALSE(b.ok) << c.what;
    EXPECT_EQ(b.error, c.error) << c.what;
    // A refused input must not leave a half-built tree with the caller.
    EXPECT_TRUE(b.tree.empty()) << c.what;
  }
}

TEST(RecordTree, ALongCycleIsListedInPart) {
  std::vector<TreeRecord> records{rec("root", "")};
  // n0 names n1 as its parent and so on, until n19 names n0 through the modulo. The root is record
  // 1, so n0, where the report starts, is record 2; eight ids are written out before the count of
  // 20.
  for (int i = 0; i < 20; ++i)
    records.push_back(rec("n" + std::to_string(i), "n" + std::to_string((i + 1) % 20)));
  const Built b = build(records);
  ASSERT_FALSE(b.ok);
  EXPECT_EQ(b.error, "t.in: record 2: the parents of ids 'n0' -> 'n1' -> 'n2' -> 'n3' -> 'n4' -> "
                     "'n5' -> 'n6' -> 'n7' -> ... (20 ids) form a cycle (each id is followed by "
                     "its parent)");
}

TEST(RecordTree, OriginsGivenByTheReaderAreUsed) {
  RecordTreeBuilder builder({"t.csv", RecordUnit::Line});
  TreeRecord root = rec("r", "");
  // Origins 2 and 7 differ from the positions 1 and 2 in the list, so the 7 in the message can
  // only come from the record's own origin.
  root.origin = 2;
  TreeRecord bad = rec("a", "nope");
  bad.origin = 7;
  builder.add(root);
  builder.add(bad);
  Hierarchy t;
  RecordTreeReport report;
  std::string error;
  EXPECT_FALSE(builder.build("t", t, report, error));
  EXPECT_EQ(error, "t.csv:7: the parent 'nope' of id 'a' is not the id of any record");
}

// The depth is chosen so that a call per level would overflow a usual stack. Ids are the depths, 0
// for the root up to 1000000 for the leaf, which alone has a value.
TEST(RecordTree, AMillionDeepChainBuildsWithoutRecursion) {
  constexpr int DEPTH = 1000000;
  RecordTreeBuilder builder({"chain", RecordUnit::Record});
  // Leaf first, so that the builder cannot rely on parents coming first.
  for (int i = DEPTH; i >= 0; --i)
    builder.add(rec(std::to_string(i), i == 0 ? "" : std::to_string(i - 1), i == DEPTH ? 7 : NONE));
  Hierarchy t;
  RecordTreeReport report;
  std::string error;
  ASSERT_TRUE(builder.build("chain", t, report, error)) << error;
  // Counting both ends, 0 to 1000000, gives 1000001 nodes. In a chain stored parent first, the
  // index of a node equals its depth, which the next checks rely on.
  ASSERT_EQ(t.size(), DEPTH + 1);
  EXPECT_EQ(t.nodes[0].name, "0");
  EXPECT_EQ(t.nodes[DEPTH].name, std::to_string(DEPTH));
  EXPECT_EQ(t.depths()[DEPTH], DEPTH);
  // The leaf's 7 must come up through all levels; the nodes between add nothing.
  EXPECT_EQ(t.subtreeSize(0), 7);
}
