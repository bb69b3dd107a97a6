// Inner nodes' own values, dropped or moved into "(self)" children in one pass over the nodes.
#include "tree/InnerValues.h"

namespace sunburst_cli {

bool parseInnerValues(const std::string &text, InnerValues &mode) {
  if (text == "ignore")
    mode = InnerValues::Ignore;
  else if (text == "self")
    mode = InnerValues::Self;
  else
    return false;
  return true;
}

int applyInnerValues(Hierarchy &tree, InnerValues mode) {
  int found = 0;
  // Only the nodes that were there before: a new "(self)" child is a leaf.
  const int existing = tree.size();
  for (int i = 0; i < existing; ++i) {
    HierarchyNode &node = tree.nodes[i];
    if (node.children.empty() || node.size == 0)
      continue;
    ++found;
    const double own = node.size;
    node.size = 0;
    if (mode == InnerValues::Self)
      tree.addNode(SELF_NODE_NAME, i, own); // may move the node vector: `node` is not used after
  }
  return found;
}

} // namespace sunburst_cli
