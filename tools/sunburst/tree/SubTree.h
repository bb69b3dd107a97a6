// Choosing the part of a hierarchy to draw: the sub-tree at a path of names from the root.
#pragma once

#include "tree/Hierarchy.h"

#include <string>

namespace sunburst_cli {

// Replaces `tree` by the sub-tree at `path`, whose components are node names separated by
// `separator` (as the input names them: '/' for paths, folders, tables and JSON, ';' for
// folded stacks); empty and "." components are skipped. The path is followed from the root's
// children; when that fails and it starts with the root's own name (itself split the same
// way, so "/usr/include/linux" works when the root is "/usr/include"), from the root. Of
// equal names among siblings the first is taken. An empty path keeps the whole tree.
// On failure returns false with one line in `error` naming the component that is missing and
// a few names that are there; `tree` is then unchanged. Linear in the tree.
bool selectSubtree(Hierarchy &tree, const std::string &path, char separator, std::string &error);

} // namespace sunburst_cli
