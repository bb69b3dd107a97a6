// Building a Hierarchy from paths with counts ("a;b;c 42", "usr/lib/x 4096"): lines with equal
// prefixes share the prefix's nodes. Used by the line readers (folded stacks, path lists) and
// by the path form of tables; built for files of millions of lines.
#pragma once

#include "tree/Hierarchy.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace sunburst_cli {

// What a count given to a path that is also a prefix of other paths means.
enum class InnerCounts {
  SelfChild, // time spent in the frame itself: it becomes a last child named "(self)"
  Own,       // the node's own value (as `find` lists a folder's own size): kept as its size
  Totals,    // the whole subtree's size (as `du` lists a folder): own = total - children
};

// Paths met so far, with their counts.
class PathTree {
public:
  // `expectedNodes` sizes the node records up front (any number works).
  explicit PathTree(std::size_t expectedNodes);
  ~PathTree();
  PathTree(const PathTree &) = delete;
  PathTree &operator=(const PathTree &) = delete;

  // Adds `count` to the node at `path`, whose components are separated by `separator`;
  // empty components, and "." ones when `skipDot`, are skipped. Returns the node's number:
  // 0 (the root itself) when the path has no components. Names are kept as views into
  // `path`, which must outlive build(). Consecutive paths with a common prefix are fastest.
  int add(std::string_view path, char separator, double count, bool skipDot = false);

  // Whether the counts of listed inner nodes can be subtree totals: each is at least the sum
  // of its children's totals, less `slackPerChild` for each child (for sizes rounded up).
  bool countsFitTotals(double slackPerChild) const;

  // Builds `out` with the root named `rootName`; children in order of first appearance.
  // With `collapseTop`, the chain of single-child nodes that every path starts with (the
  // folders a list is written from, "/usr/include" in du -a /usr/include) is dropped down to
  // its first listed node, or its last one, which becomes the root, named by the path from the
  // top (`rootPrefix` before it, "/" for absolute paths). Returns whether it did so.
  bool build(const std::string &rootName, InnerCounts inner, bool collapseTop,
             const std::string &rootPrefix, char separator, Hierarchy &out);

private:
  class Table;
  std::unique_ptr<Table> table_;
};

} // namespace sunburst_cli
