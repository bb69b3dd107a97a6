// Reading a hierarchy from line-per-leaf text: profilers' folded stacks ("a;b;c 42") and path
// lists ("a/b/c<TAB>42"). Lines with equal prefixes share the prefix's nodes.
#pragma once

#include "tree/Hierarchy.h"
#include "tree/InnerValues.h"

#include <string>
#include <string_view>

namespace sunburst_cli {

/// The two line syntaxes.
enum class LineSyntax {
  Folded, ///< frames separated by ';', the count after the line's last space or tab
  Paths,  ///< components separated by '/', the count after the last tab (last space if none)
};

/// Parses `content` into `out`, whose root is named `rootName` and holds every line's first
/// component as a child. Counts are decimal numbers >= 0; equal lines add up; empty components
/// ("a//b", a leading '/') are skipped; blank lines and '\r' before '\n' are ignored.
/// An inner node with a count of its own gets it as a last child named kSelfNodeName, so no
/// count is lost. On failure returns false with "<sourceName>:<line>: ..." in `error`.
/// Linear in the text; names are the only per-line allocations (one per new node).
bool readFolded(std::string_view content, LineSyntax syntax, const std::string &sourceName,
                const std::string &rootName, Hierarchy &out, std::string &error);

} // namespace sunburst_cli
