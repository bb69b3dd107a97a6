// Tests of choosing a sub-tree by a path of names: found from the root's children or from the
// root's own name, in either separator, and refused naming what is missing.
#include "tree/SubTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sunburst_cli;

namespace {

// /usr/include
// +- linux
// |  +- a.h  3
// |  +- net
// |     +- b.h  4
// +- c.h  5
Hierarchy fixture() {
  // addNode returns the index that later calls pass as the parent, so a parent has to be added
  // before its children. The root's name itself contains slashes, so a path that begins with it
  // cannot be matched by splitting at '/' alone.
  Hierarchy t;
  const int root = t.addNode("/usr/include", -1);
  const int linux = t.addNode("linux", root);
  t.addNode("a.h", linux, 3);
  const int net = t.addNode("net", linux);
  t.addNode("b.h", net, 4);
  t.addNode("c.h", root, 5);
  return t;
}

// Joined with '|', which occurs in none of the names, so the slashes inside the root's name cannot
// be mistaken for separators.
std::vector<std::string> paths(const Hierarchy &t) {
  std::vector<std::string> all;
  for (int i = 0; i < t.size(); ++i) {
    // Also holds after a selection: the chosen node must have become node 0 and have lost its
    // parent.
    EXPECT_EQ(t.nodes[i].parent < 0, i == 0);
    all.push_back(t.pathOf(i, '|'));
  }
  return all;
}

} // namespace

TEST(SubTree, FollowsNamesFromTheChildrenOrFromTheRootsOwnName) {
  // Paths start at the chosen node itself; nothing above it remains.
  const std::vector<std::string> linux{"linux", "linux|a.h", "linux|net", "linux|net|b.h"};
  const struct {
    const char *path;
    char separator;
    std::vector<std::string> expected;
  } cases[] = {
      {"linux", '/', linux},
      {"./linux/", '/', linux},
      {"/usr/include/linux", '/', linux},
      {"linux;net", ';', {"net", "net|b.h"}},
      {"linux/net/b.h", '/', {"b.h"}},
      {"", '/', paths(fixture())},
      {"/usr/include", '/', paths(fixture())},
  };
  for (const auto &c : cases) {
    // selectSubtree changes the tree it is given, so each case starts from a new one.
    Hierarchy t = fixture();
    std::string error;
    ASSERT_TRUE(selectSubtree(t, c.path, c.separator, error)) << c.path << ": " << error;
    EXPECT_EQ(paths(t), c.expected) << c.path;
  }
  // Sizes come along.
  Hierarchy t = fixture();
  std::string error;
  ASSERT_TRUE(selectSubtree(t, "linux", '/', error));
  // a.h 3 and b.h 4 make 7; c.h with 5 lies outside linux and is gone.
  EXPECT_EQ(t.subtreeSize(0), 7);
}

// The message names the last node that was found and lists its children: for linux/nope the walk
// stops at linux. A path using the other separator is taken as one long name, and the message then
// adds how paths are written for this input.
TEST(SubTree, AMissingNameIsRefusedWithWhatIsThere) {
  const struct {
    const char *path;
    const char *error;
    char separator = '/';
  } cases[] = {
      {"nope", "--root 'nope': the root '/usr/include' has no child 'nope' (it has 'linux', "
               "'c.h')"},
      {"linux;net", "--root 'linux;net': the root '/usr/include' has no child 'linux;net' (it has "
                    "'linux', 'c.h'); this input's paths are written a/b/c"},
      {"linux/net",
       "--root 'linux/net': the root '/usr/include' has no child 'linux/net' (it has 'linux', "
       "'c.h'); this input's paths are written a;b;c",
       ';'},
      {"linux/nope", "--root 'linux/nope': 'linux' has no child 'nope' (it has 'a.h', 'net')"},
      {"/usr/include/linux/a.h/x",
       "--root '/usr/include/linux/a.h/x': 'linux/a.h' has no child 'x' (it has no children)"},
  };
  for (const auto &c : cases) {
    Hierarchy t = fixture();
    std::string error;
    EXPECT_FALSE(selectSubtree(t, c.path, c.separator, error)) << c.path;
    EXPECT_EQ(error, c.error);
    // A refusal must leave the tree whole; the number of nodes stands for that here.
    EXPECT_EQ(t.size(), fixture().size()) << "unchanged";
  }
}
