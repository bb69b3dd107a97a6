// The readers' shared test helpers.
#include "ReaderTestSupport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace sunburst_test {

// Takes the tree by value because sorting rearranges the child lists; only the copy changes. Node
// indices stay put, so parent links remain valid.
Rows nodeRows(sunburst_cli::Hierarchy tree, bool byName) {
  if (byName)
    for (sunburst_cli::HierarchyNode &n : tree.nodes)
      std::sort(n.children.begin(), n.children.end(),
                [&](int a, int b) { return tree.nodes[a].name < tree.nodes[b].name; });
  Rows all;
  for (int i : tree.preOrder()) {
    char size[400]; // room for any double in fixed notation
    const auto written =
        std::to_chars(size, size + sizeof size, tree.nodes[i].size, std::chars_format::fixed);
    // std::to_chars writes no terminating zero, so the end of the text comes from written.ptr.
    all.push_back(tree.pathOf(i) + "=" + std::string(size, written.ptr));
  }
  return all;
}

std::string shellOutput(const std::string &command, const std::string &cwd) {
  // The quotes keep a folder name with spaces whole, and && stops the command from running in the
  // wrong folder if cd fails.
  const std::string line = "cd '" + cwd + "' && " + command;
  std::FILE *pipe = ::popen(line.c_str(), "r");
  std::string text;
  if (pipe == nullptr)
    return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

} // namespace sunburst_test
