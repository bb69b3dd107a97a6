// The edge list a graph keeps at each end of its nodes: ordered edge ids, the first two held in
// place, so that the single in-edge of a tree node and the few out-edges of most nodes cost no
// allocation, and a graph of millions of nodes is built and freed without millions of blocks.
#pragma once

#include "Element.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kel {

// An ordered list of edges: in place up to two, on the heap beyond. Movable, not copyable; a
// moved-from list is empty. The in-place edges share their room with the heap pointer, so a
// list takes 16 bytes, two per node of a graph.
class EdgeList {
public:
  EdgeList() = default;
  EdgeList(EdgeList &&other) noexcept { take(other); }
  EdgeList &operator=(EdgeList &&other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  EdgeList(const EdgeList &) = delete;
  EdgeList &operator=(const EdgeList &) = delete;
  ~EdgeList() { release(); }

  std::size_t size() const { return size_; }
  // The heap block holding the edges, null while they are in place, and its size in bytes (0
  // then): the memory that giving the list back touches, for fetching it ahead of that.
  const void *heapBlock() const { return onHeap() ? room_.heap : nullptr; }
  std::size_t heapBytes() const { return onHeap() ? capacity_ * sizeof(edge) : 0; }
  bool empty() const { return size_ == 0; }
  const edge *begin() const { return onHeap() ? room_.heap : room_.local; }
  const edge *end() const { return begin() + size_; }

  // Appends e. Throws std::bad_alloc when the list cannot grow; it is unchanged then.
  void push_back(edge e) {
    if (size_ == capacity_)
      grow();
    data()[size_++] = e;
  }
  // Removes the first occurrence of e, keeping the order of the others; false when absent.
  bool erase(edge e) {
    edge *first = data();
    edge *last = first + size_;
    edge *found = std::find(first, last, e);
    if (found == last)
      return false;
    std::move(found + 1, last, found);
    --size_;
    return true;
  }

private:
  static constexpr std::uint32_t IN_PLACE = 2;

  // The edges in place, or the heap block holding them once there are more than IN_PLACE.
  union Room {
    edge local[IN_PLACE];
    edge *heap;
    Room() : local{} {}
  };

  bool onHeap() const { return capacity_ > IN_PLACE; }
  edge *data() { return onHeap() ? room_.heap : room_.local; }

  void grow() {
    // A node has fewer than 2^32 edges: ids are 32 bits.
    const std::uint32_t capacity = capacity_ < 0x80000000u ? 2 * capacity_ : 0xFFFFFFFFu;
    edge *bigger = new edge[capacity];
    std::copy(begin(), end(), bigger);
    release();
    room_.heap = bigger;
    capacity_ = capacity;
  }

  // Frees the heap block, if any; the list must then be given new contents.
  void release() noexcept {
    if (onHeap())
      delete[] room_.heap;
  }

  // Takes other's edges; other is left empty, in place.
  void take(EdgeList &other) noexcept {
    room_ = other.room_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.room_ = Room();
    other.size_ = 0;
    other.capacity_ = IN_PLACE;
  }

  // Invariant: when capacity_ > IN_PLACE, room_.heap holds capacity_ slots; otherwise the list
  // is in room_.local and capacity_ is IN_PLACE. size_ <= capacity_.
  Room room_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = IN_PLACE;
};

static_assert(sizeof(EdgeList) == 16, "an edge list is two words");

} // namespace kel
