// The tree the sunburst command reads from its input, prepares and lays out: a flat vector of
// nodes indexed by position, parent links and ordered child lists.
#pragma once

#include <string>
#include <vector>

namespace sunburst_cli {

// One node of an input hierarchy; `size` is the leaf size (ignored on inner nodes by the layout).
struct HierarchyNode {
  std::string name;
  double size = 0;
  int parent = -1;
  std::vector<int> children;
};

// A rooted tree stored by index. Invariant: nodes[0] is the root (parent -1); every other node
// has a valid parent that lists it exactly once among its children.
struct Hierarchy {
  std::vector<HierarchyNode> nodes;

  // Names from the root down to node i, joined by sep ("root/a/b"); the root's path is its name.
  std::string pathOf(int i, char sep = '/') const;
  // Sum of the leaf sizes below node i (its own size when it is a leaf).
  double subtreeSize(int i) const;
  // Leaf sizes summed for every node at once, indexed like nodes; linear in the tree.
  std::vector<double> subtreeSizes() const;
  // The same, given this tree's preOrder() (which it then need not walk again).
  std::vector<double> subtreeSizes(const std::vector<int> &preOrder) const;
  // Appends a node under parent (-1 for the root) and returns its index.
  int addNode(std::string name, int parent, double size = 0);
  // Node indices of the subtree of `from` in depth-first pre-order, children in stored order.
  std::vector<int> preOrder(int from = 0) const;
  // Depth of every node (root 0), indexed like nodes.
  std::vector<int> depths() const;
  bool empty() const { return nodes.empty(); }
  int size() const { return static_cast<int>(nodes.size()); }
};

} // namespace sunburst_cli
