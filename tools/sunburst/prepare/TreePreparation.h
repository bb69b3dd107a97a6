// Shaping a hierarchy before it is laid out: cutting it at a depth, sorting siblings by size,
// and merging siblings too thin to see into one "N more" node.
#pragma once

#include "tree/Hierarchy.h"

#include <string>

namespace sunburst_cli {

// The preparation steps, all off by default. They run in the order cut, sort, merge.
struct PreparationOptions {
  int maxDepth = -1;   // >= 0: nodes deeper than this are folded into their ancestor there
  bool sort = false;   // siblings by subtree size, largest first, ties in input order
  double minAngle = 0; // degrees; siblings narrower than this are merged (0: never)
};

// What preparation changed.
struct PreparationReport {
  int cutNodes = 0;    // nodes dropped below maxDepth
  int mergedNodes = 0; // siblings replaced by "N more" nodes (their subtrees not counted)
  bool changedLeaves() const { return cutNodes > 0 || mergedNodes > 0; }
};

// Every node deeper than maxDepth (root depth 0) is removed; a node at maxDepth that had
// children becomes a leaf whose size is its subtree size. Returns the number removed.
int cutAtDepth(Hierarchy &tree, int maxDepth);

// Reorders every child list by subtree size, largest first; equal sizes keep their order.
void sortBySize(Hierarchy &tree);

// Gives every node the angle the layout will give it (the root 360 degrees, children sharing
// their parent's in proportion to their subtree weights, leaves weighing at least
// MIN_LEAF_WEIGHT) and, among each node's children, replaces all that are narrower than
// minAngle by one leaf named "N more" (N of them, N >= 2) holding the sum of their subtree
// sizes, placed after the siblings that stay. A lone narrow child stays as it is.
// Children's weights add up to their parent's before and after, so none overflows it.
// Returns the number of siblings merged away.
int mergeNarrowSiblings(Hierarchy &tree, double minAngle);

// Runs the steps that `options` asks for.
PreparationReport prepare(Hierarchy &tree, const PreparationOptions &options);

// Replaces every leaf's size by 1, so that sizes count leaves.
void countLeaves(Hierarchy &tree);

} // namespace sunburst_cli
