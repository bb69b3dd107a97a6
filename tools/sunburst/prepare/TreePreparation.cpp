// Tree preparation. Steps that drop nodes mark them and then rebuild the tree in pre-order, so
// indices stay dense and nodes[0] stays the root.
#include "prepare/TreePreparation.h"

#include "sunburst/SunBurstResults.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace sunburst_cli {

namespace {

// Copies the nodes not marked as dropped, in pre-order. A dropped node's subtree must be
// dropped with it.
Hierarchy rebuild(Hierarchy &tree, const std::vector<char> &dropped) {
  Hierarchy kept;
  kept.nodes.reserve(tree.nodes.size());
  std::vector<int> newIndex(tree.nodes.size(), -1);
  for (int i : tree.preOrder()) {
    if (dropped[i])
      continue;
    HierarchyNode &n = tree.nodes[i];
    const int parent = n.parent < 0 ? -1 : newIndex[n.parent];
    newIndex[i] = kept.addNode(std::move(n.name), parent, n.size);
  }
  return kept;
}

// Subtree weights as the layout computes them: leaves floored at MIN_LEAF_WEIGHT.
std::vector<double> layoutWeights(const Hierarchy &tree) {
  std::vector<double> weights(tree.nodes.size(), 0.0);
  const std::vector<int> order = tree.preOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const HierarchyNode &n = tree.nodes[*it];
    if (n.children.empty()) {
      weights[*it] = std::max(n.size, MIN_LEAF_WEIGHT);
    } else {
      double sum = 0;
      for (int c : n.children)
        sum += weights[c];
      weights[*it] = sum;
    }
  }
  return weights;
}

// Whether some node lies deeper than `depth`. Readers add parents before their children, so the
// depths come in one pass over the nodes in index order; a tree built otherwise is walked down
// from the root, stopping at the first such node.
bool hasNodeBelow(const Hierarchy &tree, int depth) {
  std::vector<int> depthOf(tree.nodes.size(), 0);
  bool parentsFirst = true;
  for (std::size_t i = 1; i < tree.nodes.size() && parentsFirst; ++i) {
    const int parent = tree.nodes[i].parent;
    parentsFirst = parent >= 0 && static_cast<std::size_t>(parent) < i;
    if (parentsFirst && (depthOf[i] = depthOf[parent] + 1) > depth)
      return true;
  }
  if (parentsFirst)
    return false;
  std::vector<std::pair<int, int>> pending{{0, 0}}; // node, its depth
  while (!pending.empty()) {
    const auto [node, nodeDepth] = pending.back();
    pending.pop_back();
    const std::vector<int> &children = tree.nodes[node].children;
    if (children.empty())
      continue;
    if (nodeDepth >= depth)
      return true;
    for (int c : children)
      pending.emplace_back(c, nodeDepth + 1);
  }
  return false;
}

} // namespace

int cutAtDepth(Hierarchy &tree, int maxDepth) {
  if (maxDepth < 0 || tree.empty() || !hasNodeBelow(tree, maxDepth))
    return 0;
  const std::vector<int> depth = tree.depths();
  const std::vector<double> sums = tree.subtreeSizes();
  std::vector<char> dropped(tree.nodes.size(), 0);
  int count = 0;
  for (int i = 0; i < tree.size(); ++i) {
    if (depth[i] > maxDepth) {
      dropped[i] = 1;
      ++count;
    } else if (depth[i] == maxDepth && !tree.nodes[i].children.empty()) {
      tree.nodes[i].size = sums[i];
    }
  }
  if (count > 0)
    tree = rebuild(tree, dropped);
  return count;
}

void sortBySize(Hierarchy &tree) {
  const std::vector<double> sums = tree.subtreeSizes();
  for (HierarchyNode &n : tree.nodes)
    std::stable_sort(n.children.begin(), n.children.end(),
                     [&](int a, int b) { return sums[a] > sums[b]; });
}

int mergeNarrowSiblings(Hierarchy &tree, double minAngle) {
  if (minAngle <= 0 || tree.empty())
    return 0;
  const std::vector<double> weights = layoutWeights(tree);
  const std::vector<double> sums = tree.subtreeSizes();
  std::vector<double> angle(tree.nodes.size(), 0.0);
  std::vector<char> dropped(tree.nodes.size(), 0);
  angle[0] = 360.0;
  int merged = 0;
  // Narrow children are only looked for under nodes that stay; a merged node is a new leaf.
  // The whole subtree of a merged sibling goes with it: parents come first in pre-order.
  const std::vector<int> order = tree.preOrder();
  for (int i : order) {
    const int parent = tree.nodes[i].parent;
    if (parent >= 0 && dropped[parent])
      dropped[i] = 1;
    if (dropped[i])
      continue;
    std::vector<int> narrow;
    for (int c : tree.nodes[i].children) {
      angle[c] = weights[i] > 0 ? angle[i] * weights[c] / weights[i] : 0.0;
      if (angle[c] < minAngle)
        narrow.push_back(c);
    }
    if (narrow.size() < 2)
      continue;
    double size = 0;
    for (int c : narrow) {
      size += sums[c];
      dropped[c] = 1;
    }
    merged += static_cast<int>(narrow.size());
    tree.addNode(std::to_string(narrow.size()) + " more", i, size);
  }
  if (merged == 0)
    return 0;
  dropped.resize(tree.nodes.size(), 0); // the added "N more" leaves stay
  tree = rebuild(tree, dropped);
  return merged;
}

PreparationReport prepare(Hierarchy &tree, const PreparationOptions &options) {
  PreparationReport report;
  report.cutNodes = cutAtDepth(tree, options.maxDepth);
  if (options.sort)
    sortBySize(tree);
  report.mergedNodes = mergeNarrowSiblings(tree, options.minAngle);
  return report;
}

void countLeaves(Hierarchy &tree) {
  for (HierarchyNode &n : tree.nodes)
    if (n.children.empty())
      n.size = 1;
}

} // namespace sunburst_cli
