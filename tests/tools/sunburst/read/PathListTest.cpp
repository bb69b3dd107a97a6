// Tests of path lists as tools write them: the order of size and path, folders' lines as du's
// totals or find's own sizes, bare lists, "./" and absolute paths, and the refused lines; then
// the listings of du and find on a folder the test makes, which must read into the tree that
// the folder scan makes of it.
#include "CommandRunner.h"
#include "ReaderTestSupport.h"
#include "read/DirectoryReader.h"
#include "read/FoldedReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

using Read = ReadOutcome<PathListForm>;

// Reads one list from memory and hands back everything readPathList fills in, so a test can look
// at the tree, the form and the error of the same call. Both name arguments are "in": messages
// then start with "in:2:", and a list without a common folder gets a root named "in".
Read readList(const std::string &text, FolderSizes sizes = FolderSizes::Auto) {
  Read r;
  r.ok = readPathList(text, sizes, "in", "in", r.tree, r.form, r.error);
  return r;
}

using Order = PathListForm::Order;

} // namespace

// Feeds small lists through readList and compares order, totals flag and tree. With totals, a
// folder's own size is its total less its children's: in the first case d/s is 9 - 5 = 4 and d is
// 20 - 3 - 9 = 8. A difference below zero becomes 0, as where children of 1 and 1 sit under a
// total of 1. Lists read as own sizes keep the printed numbers, and folders that no line names get
// 0.
TEST(PathList, EachFormReadsIntoItsTree) {
  struct Case {
    const char *what;
    const char *text;
    FolderSizes sizes;
    Order order;
    bool totals;
    Rows rows;
  } cases[] = {
      {"du -a: folders after their contents, with totals", "3\td/a\n5\td/s/x\n9\td/s\n20\td\n",
       FolderSizes::Auto, Order::SizeFirst, true, Rows{"d=8", "d/a=3", "d/s=4", "d/s/x=5"}},
      {"du sorted largest first", "20\td\n9\td/s\n5\td/s/x\n3\td/a\n", FolderSizes::Auto,
       Order::SizeFirst, true, Rows{"d=8", "d/s=4", "d/s/x=5", "d/a=3"}},
      {"find -printf '%s\\t%p\\n': folders first, their own sizes",
       "4096\td\n4096\td/s\n10\td/s/x\n3\td/a\n", FolderSizes::Auto, Order::SizeFirst, false,
       Rows{"d=4096", "d/s=4096", "d/s/x=10", "d/a=3"}},
      {"path first: own sizes, the common folder as the root", "d/s/x\t10\nd/a\t3\n",
       FolderSizes::Auto, Order::SizeLast, false, Rows{"d=0", "d/s=0", "d/s/x=10", "d/a=3"}},
      {"a lone path keeps its last component below the root", "a/b/c\t2\n", FolderSizes::Auto,
       Order::SizeLast, false, Rows{"a/b=0", "a/b/c=2"}},
      {"no common folder: the root is named after the input", "a/x\t1\nb/y\t2\n", FolderSizes::Auto,
       Order::SizeLast, false, Rows{"in=0", "in/a=0", "in/a/x=1", "in/b=0", "in/b/y=2"}},
      {"bare find .: every path counts 1, '.' is the root", ".\n./a\n./a/b c\n./d\n",
       FolderSizes::Auto, Order::Bare, false, Rows{"in=1", "in/a=1", "in/a/b c=1", "in/d=1"}},
      {"absolute paths: the top folder keeps its path",
       "5\t/usr/inc/x\n2\t/usr/inc/y\n9\t/usr/inc\n", FolderSizes::Auto, Order::SizeFirst, true,
       Rows{"/usr/inc=2", "/usr/inc/x=5", "/usr/inc/y=2"}},
      {"./ prefixes with sizes", "7\t./a\n8\t.\n", FolderSizes::Auto, Order::SizeFirst, true,
       Rows{"in=1", "in/a=7"}},
      {"names that are numbers: a later line decides the order", "12\t2024\n3\tb\n",
       FolderSizes::Auto, Order::SizeFirst, true, Rows{"in=0", "in/2024=12", "in/b=3"}},
      {"names that are numbers, sizes last", "2024\t12\nb\t3\n", FolderSizes::Auto, Order::SizeLast,
       false, Rows{"in=0", "in/2024=12", "in/b=3"}},
      {"both sides numbers everywhere: size first", "12\t2024\n7\t2025\n", FolderSizes::Auto,
       Order::SizeFirst, true, Rows{"in=0", "in/2024=12", "in/2025=7"}},
      {"rounded-up sizes: children above the total", "1\td/a\n1\td/b\n1\td\n", FolderSizes::Auto,
       Order::SizeFirst, true, Rows{"d=0", "d/a=1", "d/b=1"}},
      {"totals forced on a path-first list", "d/x\t4\nd\t10\n", FolderSizes::Total, Order::SizeLast,
       true, Rows{"d=6", "d/x=4"}},
      {"own sizes forced on a du list", "3\td/a\n20\td\n", FolderSizes::Own, Order::SizeFirst,
       false, Rows{"d=20", "d/a=3"}},
      {"the last space when a line has no tab", "usr/bin/ls 2000\nusr/lib;x\t5\n",
       FolderSizes::Auto, Order::SizeLast, false,
       Rows{"usr=0", "usr/bin=0", "usr/bin/ls=2000", "usr/lib;x=5"}},
  };
  // The trace adds the case's description to a failure, since the cases share the same lines of
  // checks.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = readList(c.text, c.sizes);
    // A failed read ends the whole test here, because the form and tree checked below would mean
    // nothing; the remaining cases are then not run.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.form.order, c.order);
    EXPECT_EQ(r.form.totals, c.totals);
    // Siblings stay in the tree's own order, so this also checks that order: the list sorted
    // largest first must give d/s before d/a.
    EXPECT_EQ(nodeRows(r.tree), c.rows);
  }
}

// Leaves the folder sizes on Auto and checks which unit is recognised as well as the tree.
// Kibibyte counts are turned into bytes: 8, 12, 4 and 20 give d/s/x = 8 * 1024 = 8192, d/s = (12 -
// 8) * 1024 = 4096 and d = (20 - 12 - 4) * 1024 = 4096. Plain sizes are left unscaled, and
// fractions survive: 2.5 - 1.5 leaves 1 for d.
TEST(PathList, DuListingsCountBytesOrKibibytes) {
  const struct {
    const char *what;
    const char *text;
    PathListForm::Unit unit;
    Rows rows;
  } cases[] = {
      {"du -ab", "4103\td/s/x\n8199\td/s\n1\td/a\n12296\td\n", PathListForm::Unit::Bytes,
       Rows{"d=4096", "d/s=4096", "d/s/x=4103", "d/a=1"}},
      {"du -a: whole blocks of 4 KiB, in KiB", "8\td/s/x\n12\td/s\n4\td/a\n20\td\n",
       PathListForm::Unit::Kibibytes, Rows{"d=4096", "d/s=4096", "d/s/x=8192", "d/a=4096"}},
      {"du -a, folders only", "4\td/s\n8\td\n", PathListForm::Unit::Kibibytes,
       Rows{"d=4096", "d/s=4096"}},
      {"du -ab, folders only: whole blocks in bytes", "4096\td/s\n8192\td\n",
       PathListForm::Unit::Bytes, Rows{"d=4096", "d/s=4096"}},
      {"du -a --block-size=1", "8192\td/x\n12288\td\n", PathListForm::Unit::Bytes,
       Rows{"d=4096", "d/x=8192"}},
      {"sizes no du writes", "1.5\td/x\n2.5\td\n", PathListForm::Unit::Plain,
       Rows{"d=1", "d/x=1.5"}},
      {"find's own sizes", "4096\td\n4096\td/s\n12\td/s/x\n4\td/a\n", PathListForm::Unit::Plain,
       Rows{"d=4096", "d/s=4096", "d/s/x=12", "d/a=4"}},
      {"sizes last", "d/x\t4\nd\t8\n", PathListForm::Unit::Plain, Rows{"d=8", "d/x=4"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = readList(c.text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.form.unit, c.unit);
    EXPECT_EQ(nodeRows(r.tree), c.rows);
  }
}

// Compares whole messages, so a change of wording in the reader has to be made here too. The line
// number counts from 1 and points at the offending line, not at the first one; the list of blank
// lines has no line to blame and names only the input.
TEST(PathList, RefusedLinesNameTheLine) {
  const struct {
    const char *text;
    const char *error;
  } cases[] = {
      {"5\ta\nb\n", "in:2: 'b' has no size (expected '4096<TAB>a/b/c')"},
      {"4.0K\td/a\n", "in:1: the count '4.0K' of 'd/a' is not a number (du -h rounds sizes: use "
                      "du -a or du -ab)"},
      {"a\t1\nb\t-1\n", "in:2: the count -1 of 'b' is negative"},
      {"5\ta\nx\tb\n", "in:2: the count 'x' of 'b' is not a number"},
      {"\n\n", "in: the hierarchy has no nodes (no data lines)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = readList(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // A refusal must not leave a partial tree behind, even when a good line such as "5\ta" came
    // before the bad one.
    EXPECT_TRUE(r.tree.empty());
  }
}

// Makes a real folder, scans it with readDirectory, and expects the listings of du and find to
// give the same rows. It needs both commands, and a find that knows -printf, on the machine that
// runs it.
TEST(PathList, ListingsOfDuAndFindReadLikeTheFolderScan) {
  ScratchFolder dir;
  dir.write("tree/readme", "hello");
  dir.write("tree/src/main.c", std::string(3000, 'm'));
  dir.write("tree/src/lib/a.c", std::string(9000, 'a'));
  // An empty file must still appear as a node of size 0.
  dir.write("tree/src/lib/b.c", "");
  dir.write("tree/docs/guide", std::string(4097, 'g'));
  DirectoryScanOptions options;
  options.apparentSize = true; // bytes: what find's %s gives and du -ab counts
  // find prints a size for each folder as well, so the scan has to count folders' own sizes for
  // the rows to agree.
  options.folderSizes = true;
  Hierarchy scanned;
  DirectoryScanStats stats;
  std::string error;
  ASSERT_TRUE(readDirectory(dir.file("tree"), "tree", options, scanned, stats, nullptr, error))
      << error;
  // Sorted by name, because du, find and the scan need not visit a folder's entries in the same
  // order.
  const Rows expected = nodeRows(scanned, true);

  const struct {
    const char *command;
    Order order;
    bool totals;
  } listings[] = {
      {"du -ab tree", Order::SizeFirst, true},
      {"find tree -printf '%s\\t%p\\n'", Order::SizeFirst, false},
      {"find tree -printf '%p\\t%s\\n'", Order::SizeLast, false},
  };
  for (const auto &l : listings) {
    SCOPED_TRACE(l.command);
    // Run from the parent of "tree", so the printed paths start with "tree" and give the root the
    // name the scan was given.
    const std::string text = shellOutput(l.command, dir.path());
    // shellOutput ignores the exit status, so a command that could not run shows up here as empty
    // text.
    ASSERT_NE(text, "");
    const Read r = readList(text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.form.order, l.order);
    EXPECT_EQ(r.form.totals, l.totals);
    EXPECT_TRUE(r.form.rootFromList);
    EXPECT_EQ(nodeRows(r.tree, true), expected) << text;
  }

  // Absolute paths and "./" prefixes give the same tree below the root.
  Read absolute = readList(shellOutput("du -ab \"$PWD/tree\"", dir.path()));
  ASSERT_TRUE(absolute.ok) << absolute.error;
  // An absolute listing keeps the whole path as the root's name, while "." takes the input's name,
  // "in".
  EXPECT_EQ(absolute.tree.nodes[0].name, dir.file("tree"));
  Read dotted = readList(shellOutput("find . -printf '%s\\t%p\\n'", dir.file("tree")));
  ASSERT_TRUE(dotted.ok) << dotted.error;
  EXPECT_EQ(dotted.tree.nodes[0].name, "in");
  // Row paths begin with the root's name, so both roots are renamed before comparing; otherwise
  // every row would differ.
  absolute.tree.nodes[0].name = dotted.tree.nodes[0].name = "tree";
  EXPECT_EQ(nodeRows(absolute.tree, true), expected);
  EXPECT_EQ(nodeRows(dotted.tree, true), expected);

  // A bare listing has the same shape, every entry counting 1.
  const Read bare = readList(shellOutput("find tree", dir.path()));
  ASSERT_TRUE(bare.ok) << bare.error;
  EXPECT_EQ(bare.form.order, Order::Bare);
  // Copied from the scan to keep its shape; folders are set to 1 too, since a bare list counts
  // them like files.
  Hierarchy ones = scanned;
  for (HierarchyNode &n : ones.nodes)
    n.size = 1;
  EXPECT_EQ(nodeRows(bare.tree, true), nodeRows(ones, true));
}
