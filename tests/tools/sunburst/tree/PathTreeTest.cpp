// The tree of paths: whatever bytes consecutive paths share, each path reaches the node its
// components name, as looking every component up from the root would.
#include "tree/PathTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

using namespace sunburst_cli;

namespace {

// The components of `path` that the tree keeps: empty ones, and "." ones when skipDot, go.
std::vector<std::string> componentsOf(const std::string &path, char separator, bool skipDot) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t k = 0; k <= path.size(); ++k) {
    if (k < path.size() && path[k] != separator) {
      part += path[k];
      continue;
    }
    if (!part.empty() && !(skipDot && part == "."))
      parts.push_back(part);
    part.clear();
  }
  return parts;
}

struct PathCase {
  const char *name;
  std::vector<std::string> paths;
  bool skipDot;
};

} // namespace

TEST(PathTree, EveryPathReachesTheNodeItsComponentsName) {
  const PathCase cases[] = {
      {"a path that extends the last one's last name", {"a;b", "a;bc", "a;b", "a;bc;d"}, false},
      {"a path that is a prefix of the last one", {"a;b;c", "a;b", "a", "a;b;c"}, false},
      {"the same path again", {"x;y;z", "x;y;z", "x;y;z"}, false},
      {"empty components shift the bytes", {"a;;b;c", "a;b;c", "a;b;;c", ";a;b", "a;b;"}, false},
      {"dots skipped", {"./a/./b", "a/b", "./a/b/./c", "a/./b/c", "."}, true},
      {"dots kept", {"./a/b", "a/b", "./a/b"}, false},
      {"names that differ after a long shared stretch",
       {"0123456789abcdef0123456789abcdef;x", "0123456789abcdef0123456789abcdef;y",
        "0123456789abcdef0123456789abcdeg;x", "0123456789abcdef0123456789abcdef;x;z"},
       false},
      {"a different first name", {"a;b", "b;b", "a;b;c", ""}, false},
  };
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.name);
    const char separator = c.skipDot ? '/' : ';';
    PathTree tree(4);
    // The node each sequence of names reached first, and the count it has been given.
    std::map<std::vector<std::string>, int> nodeOf;
    std::map<std::vector<std::string>, double> countOf;
    double count = 1;
    for (const std::string &path : c.paths) {
      const std::vector<std::string> parts = componentsOf(path, separator, c.skipDot);
      const int node = tree.add(path, separator, count, c.skipDot);
      const auto known = nodeOf.find(parts);
      if (known != nodeOf.end())
        EXPECT_EQ(node, known->second) << path;
      else
        nodeOf[parts] = node;
      countOf[parts] += count;
      count *= 2; // each path's count its own bit
    }
    // Different names, different nodes.
    std::map<int, std::vector<std::string>> namesOf;
    for (const auto &[parts, node] : nodeOf)
      EXPECT_TRUE(namesOf.emplace(node, parts).second) << "node " << node;

    Hierarchy out;
    tree.build("root", InnerCounts::Own, false, "", separator, out);
    for (const auto &[parts, node] : nodeOf) {
      if (parts.empty())
        continue;
      ASSERT_LT(node, out.size());
      std::string joined = "root";
      for (const std::string &part : parts)
        joined += "/" + part;
      EXPECT_EQ(out.pathOf(node), joined);
      EXPECT_EQ(out.nodes[node].size, countOf[parts]) << joined;
    }
  }
}
