// Tests of the folded-stacks and path-list reader: shared prefixes, counts, the "(self)" child,
// the two syntaxes' separators, and every refused line.
#include "read/FoldedReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using namespace sunburst_cli;

namespace {

// path -> size of every leaf, and the number of nodes.
struct Leaves {
  std::map<std::string, double> sizes;
  int nodes = 0;
};

Leaves leavesOf(const Hierarchy &t) {
  Leaves l;
  l.nodes = t.size();
  for (int i = 0; i < t.size(); ++i)
    if (t.nodes[i].children.empty())
      l.sizes[t.pathOf(i)] = t.nodes[i].size;
  return l;
}

Hierarchy readOk(const std::string &text, LineSyntax syntax) {
  Hierarchy t;
  std::string error;
  EXPECT_TRUE(readFolded(text, syntax, "in.txt", "all", t, error)) << error;
  return t;
}

} // namespace

TEST(FoldedReader, EqualPrefixesShareNodesAndRepeatedStacksAddUp) {
  const Hierarchy t = readOk("main;parse;lex 10\n"
                             "main;parse;lex 5\n"
                             "main;render 7\n"
                             "main;parse;tree 3\n"
                             "idle 1\n",
                             LineSyntax::Folded);
  const Leaves l = leavesOf(t);
  EXPECT_EQ(l.nodes, 7); // all, main, parse, lex, render, tree, idle
  EXPECT_EQ(l.sizes, (std::map<std::string, double>{{"all/main/parse/lex", 15},
                                                    {"all/main/render", 7},
                                                    {"all/main/parse/tree", 3},
                                                    {"all/idle", 1}}));
  // Children keep the order of first appearance.
  const int main = t.nodes[0].children[0];
  EXPECT_EQ(t.nodes[t.nodes[main].children[0]].name, "parse");
  EXPECT_EQ(t.nodes[t.nodes[main].children[1]].name, "render");
}

TEST(FoldedReader, AnInnerNodesOwnCountGoesToASelfChild) {
  // "main 4" is main's own time; "a;b 2" comes before "a 3" made b a leaf and a inner.
  const Hierarchy t = readOk("main 4\nmain;work 6\na;b 2\na 3\n", LineSyntax::Folded);
  EXPECT_EQ(
      leavesOf(t).sizes,
      (std::map<std::string, double>{
          {"all/main/work", 6}, {"all/main/(self)", 4}, {"all/a/b", 2}, {"all/a/(self)", 3}}));
  EXPECT_EQ(t.subtreeSize(0), 15);
}

TEST(FoldedReader, FramesMaySpaceAndCountsMayBeDecimal) {
  // The last space separates the count; frames keep theirs. Tabs work too, and CRLF endings.
  const Hierarchy t = readOk("void f(int, char);std::vector<int>::push_back 12\r\n"
                             "x;y\t0.25\r\n"
                             "\n   \n"
                             "x;y +1e1  \n",
                             LineSyntax::Folded);
  EXPECT_EQ(leavesOf(t).sizes,
            (std::map<std::string, double>{
                {"all/void f(int, char)/std::vector<int>::push_back", 12}, {"all/x/y", 10.25}}));
}

TEST(FoldedReader, PathListsSplitOnSlashesAndTakeTheCountAfterTheLastTab) {
  const Hierarchy t = readOk("/usr/share/doc/My Notes.txt\t4096\n"
                             "usr//share/doc/readme\t100\n"
                             "usr/bin/ls 2000\n" // no tab: the last space
                             "usr/lib;x\t5\n",   // ';' is part of a name here
                             LineSyntax::Paths);
  EXPECT_EQ(leavesOf(t).sizes, (std::map<std::string, double>{{"/usr/share/doc/My Notes.txt", 4096},
                                                              {"/usr/share/doc/readme", 100},
                                                              {"/usr/bin/ls", 2000},
                                                              {"/usr/lib;x", 5}}));
}

TEST(FoldedReader, RefusedLinesNameTheLineAndWhatIsWrong) {
  struct Case {
    const char *text;
    LineSyntax syntax;
    const char *expected;
  };
  const Case cases[] = {
      {"a;b 1\na;b;c\n", LineSyntax::Folded,
       "in.txt:2: 'a;b;c' has no count (expected 'a;b;c 42')"},
      {"a/b\t5\nc/d\n", LineSyntax::Paths,
       "in.txt:2: 'c/d' has no count (expected 'a/b/c<TAB>42')"},
      {"\n\na;b many\n", LineSyntax::Folded, "in.txt:3: the count 'many' of 'a;b' is not a number"},
      {"a;b 12kB\n", LineSyntax::Folded, "in.txt:1: the count '12kB' of 'a;b' is not a number"},
      {"a;b -4\n", LineSyntax::Folded, "in.txt:1: the count -4 of 'a;b' is negative"},
      {"a;b nan\n", LineSyntax::Folded, "in.txt:1: the count 'nan' of 'a;b' is not a number"},
      {"a;b inf\n", LineSyntax::Folded, "in.txt:1: the count 'inf' of 'a;b' is not a number"},
      {";; 5\n", LineSyntax::Folded, "in.txt:1: the count 5 has no path before it"},
      {"", LineSyntax::Folded, "in.txt: the hierarchy has no nodes (no data lines)"},
      {"\n \r\n\t\n", LineSyntax::Paths, "in.txt: the hierarchy has no nodes (no data lines)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Hierarchy t;
    std::string error;
    EXPECT_FALSE(readFolded(c.text, c.syntax, "in.txt", "all", t, error));
    EXPECT_EQ(error, c.expected);
    EXPECT_TRUE(t.empty());
  }
}

TEST(FoldedReader, LongLinesAreCutShortInMessages) {
  // A binary file read as folded stacks must not turn into a megabyte-long message.
  Hierarchy t;
  std::string error;
  const std::string junk = std::string(100000, 'x');
  EXPECT_FALSE(readFolded(junk, LineSyntax::Folded, "in.bin", "all", t, error));
  EXPECT_EQ(error,
            "in.bin:1: '" + std::string(80, 'x') + "...' has no count (expected 'a;b;c 42')");
  // A cut never splits a UTF-8 character.
  const std::string accents = std::string(79, 'a') + "\xc3\xa9\xc3\xa9 not-a-count";
  EXPECT_FALSE(readFolded(accents, LineSyntax::Folded, "in.txt", "all", t, error));
  EXPECT_EQ(error, "in.txt:1: the count 'not-a-count' of '" + std::string(79, 'a') +
                       "...' is not a number");
}

TEST(FoldedReader, ManyLinesInAnyOrderBuildTheSameTree) {
  // 3 x 50 x 200 leaves, once in sorted order and once interleaved, so both the previous-line
  // shortcut and the table lookups are exercised; the tree must be identical up to order.
  std::string sorted, interleaved;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 50; ++b)
      for (int c = 0; c < 200; ++c)
        sorted +=
            "A" + std::to_string(a) + ";B" + std::to_string(b) + ";C" + std::to_string(c) + " 1\n";
  for (int c = 0; c < 200; ++c)
    for (int b = 0; b < 50; ++b)
      for (int a = 0; a < 3; ++a)
        interleaved +=
            "A" + std::to_string(a) + ";B" + std::to_string(b) + ";C" + std::to_string(c) + " 1\n";
  const Leaves s = leavesOf(readOk(sorted, LineSyntax::Folded));
  const Leaves i = leavesOf(readOk(interleaved, LineSyntax::Folded));
  EXPECT_EQ(s.nodes, 1 + 3 + 150 + 30000);
  EXPECT_EQ(s.nodes, i.nodes);
  EXPECT_EQ(s.sizes, i.sizes);
}
