// Helpers shared by the readers' tests: a tree written as rows of "path=size", what a reader
// returns besides the tree, and the listing a shell command prints.
#pragma once

#include "tree/Hierarchy.h"

#include <string>
#include <vector>

namespace sunburst_test {

using Rows = std::vector<std::string>;

// Every node as "path=size" in pre-order, the size in its shortest exact form ("4096",
// "0.5"); siblings in name order when `byName`.
Rows nodeRows(sunburst_cli::Hierarchy tree, bool byName = false);

// What one call of a reader gave: whether it read, the tree, how it read it (Form), the reason.
template <typename Form> struct ReadOutcome {
  bool ok = false;
  sunburst_cli::Hierarchy tree;
  Form form{};
  std::string error;
};

// The standard output of a shell command line run in folder `cwd`, whatever its exit status.
std::string shellOutput(const std::string &command, const std::string &cwd);

} // namespace sunburst_test
