// Tree walks over a Hierarchy. All of them are iterative, so arbitrarily deep inputs cannot
// exhaust the call stack.
#include "tree/Hierarchy.h"
#include "tree/IndexPreOrder.h"

#include <cstddef>
#include <numeric>
#include <utility>

namespace sunburst_cli {

std::string Hierarchy::pathOf(int i, char sep) const {
  std::vector<int> chain;
  for (int at = i; at >= 0; at = nodes[at].parent)
    chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin())
      path += sep;
    path += nodes[*it].name;
  }
  return path;
}

namespace {

// How far ahead walks in a given order fetch the nodes they will read: indices in pre-order
// jump about the node array, and fetching ahead hides most of the wait for memory.
constexpr std::size_t FETCH_AHEAD = 16;

// Fills sums[i] for every i of `order` (a pre-order), children before parents, each inner
// node adding its children in their stored order.
void sumSubtrees(const std::vector<HierarchyNode> &nodes, const std::vector<int> &order,
                 std::vector<double> &sums) {
  for (std::size_t k = order.size(); k-- > 0;) {
    if (k >= FETCH_AHEAD)
      __builtin_prefetch(&nodes[order[k - FETCH_AHEAD]]);
    const int i = order[k];
    const HierarchyNode &n = nodes[i];
    if (n.children.empty()) {
      sums[i] = n.size;
    } else {
      double s = 0;
      for (int c : n.children)
        s += sums[c];
      sums[i] = s;
    }
  }
}

} // namespace

double Hierarchy::subtreeSize(int i) const {
  // Depth-first with an explicit stack of partial sums: O(subtree), same addition order as
  // subtreeSizes().
  struct Frame {
    int node;
    std::size_t next;
    double sum;
  };
  std::vector<Frame> stack{{i, 0, 0.0}};
  double result = 0;
  while (!stack.empty()) {
    Frame &top = stack.back();
    const HierarchyNode &n = nodes[top.node];
    if (n.children.empty() || top.next == n.children.size()) {
      const double value = n.children.empty() ? n.size : top.sum;
      stack.pop_back();
      if (stack.empty())
        result = value;
      else
        stack.back().sum += value;
    } else {
      const int child = n.children[top.next++];
      stack.push_back({child, 0, 0.0});
    }
  }
  return result;
}

std::vector<double> Hierarchy::subtreeSizes() const {
  return subtreeSizes(preOrder());
}

std::vector<double> Hierarchy::subtreeSizes(const std::vector<int> &order) const {
  std::vector<double> sums(nodes.size(), 0.0);
  sumSubtrees(nodes, order, sums);
  return sums;
}

int Hierarchy::addNode(std::string name, int parent, double size) {
  const int index = static_cast<int>(nodes.size());
  HierarchyNode n;
  n.name = std::move(name);
  n.size = size;
  n.parent = parent;
  nodes.push_back(std::move(n));
  if (parent >= 0)
    nodes[parent].children.push_back(index);
  return index;
}

std::vector<int> Hierarchy::preOrder(int from) const {
  std::vector<int> order;
  if (nodes.empty())
    return order;
  if (from == 0 && inIndexPreOrder(nodes)) {
    order.resize(nodes.size());
    std::iota(order.begin(), order.end(), 0);
    return order;
  }
  if (from == 0)
    order.reserve(nodes.size());
  std::vector<int> stack{from};
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    order.push_back(at);
    const std::vector<int> &kids = nodes[at].children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      __builtin_prefetch(&nodes[*it]); // read when the walk comes back to it
      stack.push_back(*it);
    }
  }
  return order;
}

std::vector<int> Hierarchy::depths() const {
  std::vector<int> depth(nodes.size(), 0);
  for (int i : preOrder())
    if (nodes[i].parent >= 0)
      depth[i] = depth[nodes[i].parent] + 1;
  return depth;
}

} // namespace sunburst_cli
