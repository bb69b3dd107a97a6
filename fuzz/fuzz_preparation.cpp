// Fuzzes the tree preparation on arbitrary small trees: the bytes give the options (depth cut,
// sorting, the narrowest angle kept) and then, three bytes a node, each node's parent among
// those before it and its size. Whatever they are, the result must still be a tree, no deeper
// than the cut, and the root's total must stay what it was.
#include "CommandChecks.h"
#include "prepare/TreePreparation.h"

#include <cmath>
#include <string>

using namespace sunburst_cli;

namespace {

// A leaf size from two bytes: zero, tiny, ordinary and huge sizes all come up.
double sizeFrom(std::uint8_t a, std::uint8_t b) {
  switch (a >> 6) {
  case 0:
    return 0;
  case 1:
    return b * 1e-9;
  case 2:
    return double((a & 0x3F) * 256 + b);
  default:
    return std::ldexp(double(b + 1), (a & 0x3F) * 15);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3)
    return 0;
  PreparationOptions options;
  options.maxDepth = data[0] % 10 - 1;
  options.sort = (data[1] & 1) != 0;
  options.minAngle = (data[1] >> 1) * (data[2] / 255.0);
  Hierarchy tree;
  tree.addNode("root", -1);
  for (std::size_t i = 3; i + 2 < size && tree.size() < 200; i += 3) {
    const int parent = data[i] % tree.size();
    const int node = tree.addNode("n" + std::to_string(tree.size()), parent);
    tree.nodes[node].size = sizeFrom(data[i + 1], data[i + 2]);
  }
  // Inner nodes' own sizes play no part in the layout; preparation sees leaves only.
  for (auto &node : tree.nodes)
    if (!node.children.empty())
      node.size = 0;
  const double before = tree.subtreeSize(0);

  const PreparationReport report = prepare(tree, options);
  fuzzsupport::checkTree(tree);
  if (report.cutNodes < 0 || report.mergedNodes < 0)
    fuzzsupport::fail("a negative count of changed nodes");
  if (options.maxDepth >= 0)
    for (int depth : tree.depths())
      if (depth > options.maxDepth)
        fuzzsupport::fail("a node is left below the depth cut");
  const double after = tree.subtreeSize(0);
  if (std::fabs(after - before) > 1e-9 * std::fmax(1.0, before))
    fuzzsupport::fail("preparation changes the tree's total");
  if (options.sort && options.minAngle == 0) {
    const std::vector<double> sizes = tree.subtreeSizes();
    for (const auto &node : tree.nodes)
      for (std::size_t k = 1; k < node.children.size(); ++k)
        // Subtree sizes are sums taken in another order here than in the preparation, so
        // siblings of equal weight may differ in their last bits.
        if (sizes[node.children[k - 1]] < sizes[node.children[k]] * (1 - 1e-9))
          fuzzsupport::fail("siblings are not sorted largest first");
  }
  return 0;
}
