// The edge list a graph keeps at each end of its nodes: ordered edge ids, the first two held in
// place, so that the single in-edge of a tree node and the few out-edges of most nodes take no
// block, and the rest in a block of the graph's EdgeBlocks, which owns them all: a graph of
// millions of nodes is built and freed without millions of allocations.
#pragma once

#include "EdgeBlocks.h"
#include "Element.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kel {

// An ordered list of edges: in place up to two, beyond that in a block of an EdgeBlocks that
// every call growing or releasing the list is given (always the same one). Movable, not
// copyable; a moved-from list is empty. Its destruction frees nothing: its block belongs to the
// EdgeBlocks, which frees every block when it goes. The in-place edges share their room with
// the block pointer, so a list takes 16 bytes, two per node of a graph.
class EdgeList {
public:
  EdgeList() = default;
  EdgeList(EdgeList &&other) noexcept { take(other); }
  // Precondition: this list holds no block (it is empty, from a move or release()), so that
  // nothing is lost.
  EdgeList &operator=(EdgeList &&other) noexcept {
    assert(!onHeap() && "a list is released before another is moved into it");
    if (this != &other)
      take(other);
    return *this;
  }
  EdgeList(const EdgeList &) = delete;
  EdgeList &operator=(const EdgeList &) = delete;

  std::size_t size() const { return size_; }
  // The block holding the edges, null while they are in place, and its size in bytes (0 then).
  const void *heapBlock() const { return onHeap() ? room_.heap : nullptr; }
  std::size_t heapBytes() const { return onHeap() ? capacity_ * sizeof(edge) : 0; }
  bool empty() const { return size_ == 0; }
  const edge *begin() const { return onHeap() ? room_.heap : room_.local; }
  const edge *end() const { return begin() + size_; }

  // Appends e, taking a larger block from `blocks` when the list is full. Throws std::bad_alloc
  // when it cannot grow; it is unchanged then.
  void push_back(edge e, EdgeBlocks &blocks) {
    if (size_ == capacity_)
      grow(blocks);
    data()[size_++] = e;
  }
  // Removes the first occurrence of e, keeping the order of the others; false when absent. The
  // list keeps its room.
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
  // Gives the block back to `blocks`, if there is one, and leaves the list empty.
  void release(EdgeBlocks &blocks) noexcept {
    if (onHeap())
      blocks.give(room_.heap, capacity_);
    clear();
  }

private:
  static constexpr std::uint32_t IN_PLACE = 2;
  static_assert(2 * IN_PLACE == EdgeBlocks::SMALLEST, "the first block doubles the room");

  // The edges in place, or the block holding them once there are more than IN_PLACE.
  union Room {
    edge local[IN_PLACE];
    edge *heap;
    Room() : local{} {}
  };

  bool onHeap() const { return capacity_ > IN_PLACE; }
  edge *data() { return onHeap() ? room_.heap : room_.local; }

  void grow(EdgeBlocks &blocks) {
    // A node has fewer than 2^32 edges: ids are 32 bits.
    const std::uint32_t capacity = capacity_ < 0x80000000u ? 2 * capacity_ : 0xFFFFFFFFu;
    edge *bigger = blocks.take(capacity);
    std::copy(begin(), end(), bigger);
    if (onHeap())
      blocks.give(room_.heap, capacity_);
    room_.heap = bigger;
    capacity_ = capacity;
  }

  void clear() noexcept {
    room_ = Room();
    size_ = 0;
    capacity_ = IN_PLACE;
  }

  // Takes other's edges; other is left empty, in place.
  void take(EdgeList &other) noexcept {
    room_ = other.room_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.clear();
  }

  // Invariant: when capacity_ > IN_PLACE, room_.heap is a block of capacity_ slots from the
  // list's EdgeBlocks; otherwise the list is in room_.local and capacity_ is IN_PLACE.
  // size_ <= capacity_.
  Room room_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = IN_PLACE;
};

static_assert(sizeof(EdgeList) == 16, "an edge list is two words");
static_assert(std::is_trivially_destructible<EdgeList>::value,
              "a graph's adjacency goes without a pass over its lists");

} // namespace kel
