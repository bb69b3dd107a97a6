// Element handles of the host: a node or an edge is a 32-bit id, all ones meaning "none".
#pragma once

#include <climits>
#include <cstddef>
#include <functional>

namespace kel {

// A typed 32-bit element id; Tag keeps nodes and edges apart as distinct types.
template <class Tag> struct ElementId {
  unsigned int id;
  // The invalid handle: all ones, never a stored index.
  constexpr ElementId() : id(UINT_MAX) {}
  constexpr explicit ElementId(unsigned int i) : id(i) {}
  constexpr bool isValid() const { return id != UINT_MAX; }
  constexpr bool operator==(ElementId o) const { return id == o.id; }
  constexpr bool operator!=(ElementId o) const { return id != o.id; }
  constexpr bool operator<(ElementId o) const { return id < o.id; }
};

struct NodeTag {};
struct EdgeTag {};

// A node handle.
using node = ElementId<NodeTag>;
// An edge handle.
using edge = ElementId<EdgeTag>;

} // namespace kel

template <class Tag> struct std::hash<kel::ElementId<Tag>> {
  size_t operator()(kel::ElementId<Tag> e) const noexcept { return std::hash<unsigned>()(e.id); }
};
