// The hierarchy as the stages after the layout read it: the same names, parents and child lists
// by index as a Hierarchy, held in a few flat arrays (the names one after the other in one arena,
// the child lists one after another in one index array) at about a third of the memory, and not
// changed any more. The leaf sizes are not kept: those stages take the subtree sizes the layout
// summed.
#pragma once

#include "tree/Hierarchy.h"
#include "tree/NarrowOffsets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sunburst_cli {

// The children of one node, in order: a range of hierarchy indices.
class ChildIndices {
public:
  ChildIndices(const int *first, const int *last) : first_(first), last_(last) {}
  const int *begin() const { return first_; }
  const int *end() const { return last_; }
  std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
  bool empty() const { return first_ == last_; }
  int operator[](std::size_t k) const { return first_[k]; }

private:
  const int *first_;
  const int *last_;
};

// One node read from a CompactHierarchy; it refers into the hierarchy, which must outlive it.
struct CompactNode {
  std::string_view name;
  int parent;
  ChildIndices children;
};

// The nodes of a CompactHierarchy by index, read like a Hierarchy's nodes.
class CompactNodes {
public:
  // Node i. \pre 0 <= i < size().
  CompactNode operator[](std::size_t i) const;
  // The number of nodes; the names' starts end with the end of the last name.
  std::size_t size() const { return nameStarts_.size() < 2 ? 0 : nameStarts_.size() - 1; }
  bool empty() const { return size() == 0; }

private:
  friend class CompactHierarchy;
  // Every name, one after the other; node i's is [nameStarts_[i], nameStarts_[i + 1]).
  std::string names_;
  NarrowOffsets<std::uint32_t> nameStarts_;
  std::vector<int> parents_; // per node
  // Every child list, by node; node i's is [childStarts_[i], childStarts_[i + 1]).
  std::vector<int> children_;
  std::vector<std::uint32_t> childStarts_;
};

// A Hierarchy in compact form: the same names, parents and child lists at the same indices,
// whether or not they keep the Hierarchy's invariant.
class CompactHierarchy {
public:
  CompactHierarchy() = default;
  // The nodes of `hierarchy`, which is left empty; each node's own memory goes as soon as it
  // is copied.
  CompactHierarchy(Hierarchy &&hierarchy);
  // A copy of the nodes of `hierarchy`.
  CompactHierarchy(const Hierarchy &hierarchy);

  CompactNodes nodes;

  // Node indices of the whole tree in depth-first pre-order, children in stored order, as
  // Hierarchy::preOrder() gives them.
  std::vector<int> preOrder() const;
  // Depth of every node (root 0), indexed like nodes, as Hierarchy::depths() gives them.
  std::vector<int> depths() const;
  bool empty() const { return nodes.empty(); }
  int size() const { return static_cast<int>(nodes.size()); }

  // Frees the parents and the child lists when the nodes are in index pre-order and each
  // names as its parent the node that lists it (the root none): the child lists then tell the
  // parents, and a graph made of them in index order, with its edges in list order, tells the
  // lists. Until restoreStructure(), nothing may read a parent or a child list (nor preOrder or
  // depths). Returns whether they went.
  bool setStructureAside();
  // Makes the parents and child lists that setStructureAside freed again: childCount(i) is the
  // number of children of node i, and childrenOf(i, add) calls add(c) for every child c of node
  // i, in order. inRanges(count, fill) calls fill(begin, end) on ranges that cover [0, count)
  // once each, in any order and perhaps on several threads at once, which childrenOf must then
  // allow. Nothing when they were kept.
  template <class ChildCount, class ChildrenOf, class InRanges>
  void restoreStructure(const ChildCount &childCount, const ChildrenOf &childrenOf,
                        const InRanges &inRanges) {
    if (!structureAside_)
      return;
    structureAside_ = false;
    const std::size_t count = nodes.size();
    std::vector<std::uint32_t> &starts = nodes.childStarts_;
    starts.resize(count + 1);
    starts[0] = 0;
    for (std::size_t i = 0; i < count; ++i)
      starts[i + 1] = starts[i] + static_cast<std::uint32_t>(childCount(i));
    nodes.children_.resize(starts[count]);
    nodes.parents_.assign(count, -1);
    int *const children = nodes.children_.data();
    int *const parents = nodes.parents_.data();
    inRanges(count, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        int *at = children + starts[i];
        childrenOf(i, [&at, parents, i](int child) {
          *at++ = child;
          parents[child] = static_cast<int>(i);
        });
      }
    });
  }

private:
  // Appends node n's name, parent and children.
  void append(const HierarchyNode &n);
  // Makes room for `count` nodes with `nameBytes` of names and `childCount` children.
  void reserve(std::size_t count, std::size_t nameBytes, std::size_t childCount);

  bool structureAside_ = false;
};

} // namespace sunburst_cli
