// The test that a hierarchy's pre-order is its index order, shared by the hierarchy and its
// compact form, whose nodes are read alike (nodes[i].children lists node i's children).
#pragma once

#include <cstddef>
#include <vector>

namespace sunburst_cli {

// Whether the whole tree's pre-order is its index order, as readers that append nodes while
// they walk their input make it: every first child right after its parent, every later child
// right after the last node of its previous sibling's subtree, and the root's subtree ending
// at the last index. One pass from the last index to the first, in memory order, finds the
// last node of every subtree (a child always has a larger index than its parent there).
// listedBy(c, i), asked of every child c of node i in the pre-order, may refuse more: the test
// is then whether the pre-order is the index order and every child passes.
// \pre nodes is not empty.
template <class Nodes, class ListedBy>
bool inIndexPreOrder(const Nodes &nodes, const ListedBy &listedBy) {
  const int count = static_cast<int>(nodes.size());
  std::vector<int> last(nodes.size());
  for (int i = count; i-- > 0;) {
    int next = i + 1; // where the next child must be
    for (int c : nodes[static_cast<std::size_t>(i)].children) {
      if (c != next || c >= count || !listedBy(c, i))
        return false;
      next = last[static_cast<std::size_t>(c)] + 1;
    }
    last[static_cast<std::size_t>(i)] = next - 1;
  }
  return last[0] == count - 1;
}

// Whether the whole tree's pre-order is its index order, as above, with no more asked.
template <class Nodes> bool inIndexPreOrder(const Nodes &nodes) {
  return inIndexPreOrder(nodes, [](int, int) { return true; });
}

} // namespace sunburst_cli
