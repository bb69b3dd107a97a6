// Values given on inner nodes. The layout sizes only leaves, so a value that an input puts on a
// node with children (a folder's own blocks, a function's own time) is either dropped or kept as
// a leaf of its own. Readers store such values in HierarchyNode::size as they find them; the
// command then calls applyInnerValues once on the whole tree, whatever the input form, and
// prints the one-line note when applyInnerValues reports that values were dropped.
#pragma once

#include "tree/Hierarchy.h"

#include <string>

namespace sunburst_cli {

// Name of the child that keeps an inner node's own value.
inline constexpr const char *SELF_NODE_NAME = "(self)";

// What becomes of a value on an inner node.
enum class InnerValues {
  Ignore, // dropped: the node weighs what its leaves weigh
  Self,   // moved into a new last child named SELF_NODE_NAME
};

// Parses "ignore" or "self"; false for any other text.
bool parseInnerValues(const std::string &text, InnerValues &mode);

// Applies `mode` to every node that has children and a size other than 0: its size becomes 0,
// and with Self a last child named SELF_NODE_NAME gets it. Returns the number of such nodes.
// Linear in the tree; the new children are appended after the existing nodes.
int applyInnerValues(Hierarchy &tree, InnerValues mode);

} // namespace sunburst_cli
