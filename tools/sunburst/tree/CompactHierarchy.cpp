// Copying a hierarchy into flat arrays, and its walks there. All of them are iterative, so
// arbitrarily deep inputs cannot exhaust the call stack.
#include "tree/CompactHierarchy.h"
#include "tree/IndexPreOrder.h"

#include <numeric>
#include <utility>

namespace sunburst_cli {

// Both start arrays hold one entry more than there are nodes, so entry i + 1 closes node i's range
// and the last node needs no special case. With the names "root", "a" and "bc" the name starts are
// 0, 4, 5, 7, and node 2 reads bytes [5, 7).
CompactNode CompactNodes::operator[](std::size_t i) const {
  const std::uint64_t nameStart = nameStarts_[i];
  const int *firstChild = children_.data() + childStarts_[i];
  return CompactNode{std::string_view(names_.data() + nameStart, nameStarts_[i + 1] - nameStart),
                     parents_[i], ChildIndices(firstChild, children_.data() + childStarts_[i + 1])};
}

namespace {

// The name bytes and the children of every node together.
std::pair<std::size_t, std::size_t> totals(const std::vector<HierarchyNode> &nodes) {
  std::size_t nameBytes = 0, childCount = 0;
  for (const HierarchyNode &n : nodes) {
    nameBytes += n.name.size();
    childCount += n.children.size();
  }
  return {nameBytes, childCount};
}

} // namespace

void CompactHierarchy::reserve(std::size_t count, std::size_t nameBytes, std::size_t childCount) {
  nodes.names_.reserve(nameBytes);
  nodes.nameStarts_.reserve(count + 1);
  nodes.parents_.reserve(count);
  nodes.childStarts_.reserve(count + 1);
  nodes.children_.reserve(childCount);
  // The leading 0 opens node 0's range. append() pushes only range ends, so this must run once,
  // before the first append.
  nodes.nameStarts_.push_back(0);
  nodes.childStarts_.push_back(0);
}

void CompactHierarchy::append(const HierarchyNode &n) {
  nodes.names_ += n.name;
  nodes.nameStarts_.push_back(nodes.names_.size());
  nodes.parents_.push_back(n.parent);
  nodes.children_.insert(nodes.children_.end(), n.children.begin(), n.children.end());
  nodes.childStarts_.push_back(static_cast<std::uint32_t>(nodes.children_.size()));
}

CompactHierarchy::CompactHierarchy(Hierarchy &&hierarchy) {
  std::vector<HierarchyNode> from = std::move(hierarchy.nodes);
  hierarchy.nodes.clear();
  const auto [nameBytes, childCount] = totals(from);
  reserve(from.size(), nameBytes, childCount);
  // The child lists lie about the heap: each is fetched a few nodes ahead.
  constexpr std::size_t FETCH_AHEAD = 16;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (i + FETCH_AHEAD < from.size())
      __builtin_prefetch(from[i + FETCH_AHEAD].children.data());
    append(from[i]);
    // Frees this node's name and child list right after the copy, so the two forms are never both
    // held in full.
    from[i] = HierarchyNode();
  }
}

CompactHierarchy::CompactHierarchy(const Hierarchy &hierarchy) {
  const auto [nameBytes, childCount] = totals(hierarchy.nodes);
  reserve(hierarchy.nodes.size(), nameBytes, childCount);
  for (const HierarchyNode &n : hierarchy.nodes)
    append(n);
}

bool CompactHierarchy::setStructureAside() {
  // The flag is tested first: once the structure is aside, nodes remain but parents_ is empty and
  // has no entry 0 to read.
  if (structureAside_ || nodes.empty() || nodes.parents_[0] != -1)
    return false;
  const std::vector<int> &parents = nodes.parents_;
  // The child lists alone settle the pre-order. The extra test refuses a parent entry that
  // disagrees with them, which restoreStructure() could not bring back.
  if (!inIndexPreOrder(nodes, [&parents](int child, int parent) {
        return parents[static_cast<std::size_t>(child)] == parent;
      }))
    return false;
  // Swapping with a temporary releases the memory, where clear() would keep the capacity. The name
  // starts stay, so size() still holds for restoreStructure().
  std::vector<int>().swap(nodes.parents_);
  std::vector<int>().swap(nodes.children_);
  std::vector<std::uint32_t>().swap(nodes.childStarts_);
  structureAside_ = true;
  return true;
}

std::vector<int> CompactHierarchy::preOrder() const {
  std::vector<int> order;
  if (nodes.empty())
    return order;
  if (inIndexPreOrder(nodes)) {
    order.resize(nodes.size());
    std::iota(order.begin(), order.end(), 0);
    return order;
  }
  order.reserve(nodes.size());
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    order.push_back(at);
    const ChildIndices kids = nodes[static_cast<std::size_t>(at)].children;
    // Pushed last to first, so the first child is popped first: for children 1 and 4, node 1's
    // whole subtree comes out before 4.
    for (const int *it = kids.end(); it != kids.begin();)
      stack.push_back(*--it);
  }
  return order;
}

std::vector<int> CompactHierarchy::depths() const {
  std::vector<int> depth(nodes.size(), 0);
  // In pre-order a parent comes before its children, so its depth is final when they read it:
  // parents -1, 0, 1 give depths 0, 1, 2.
  for (int i : preOrder()) {
    const int parent = nodes.parents_[static_cast<std::size_t>(i)];
    if (parent >= 0)
      depth[i] = depth[parent] + 1;
  }
  return depth;
}

} // namespace sunburst_cli
