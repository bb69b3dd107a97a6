// The edge list a graph keeps at each end of its nodes: ordered edge ids, the first two held in
// place, so that the single in-edge of a tree node and the few out-edges of most nodes cost no
// allocation, and a graph of millions of nodes is built and freed without millions of blocks.
#pragma once

#include "Element.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kel {

// An ordered list of edges: in place up to two, on the heap beyond. Movable, not copyable; a
// moved-from list is empty.
class EdgeList {
public:
  EdgeList() = default;
  EdgeList(EdgeList &&other) noexcept { take(other); }
  EdgeList &operator=(EdgeList &&other) noexcept {
    if (this != &other)
      take(other);
    return *this;
  }
  EdgeList(const EdgeList &) = delete;
  EdgeList &operator=(const EdgeList &) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const edge *begin() const { return heap_ ? heap_.get() : local_; }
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

  edge *data() { return heap_ ? heap_.get() : local_; }

  void grow() {
    // A node has fewer than 2^32 edges: ids are 32 bits.
    const std::uint32_t capacity = capacity_ < 0x80000000u ? 2 * capacity_ : 0xFFFFFFFFu;
    std::unique_ptr<edge[]> bigger = std::make_unique<edge[]>(capacity);
    std::copy(begin(), end(), bigger.get());
    heap_ = std::move(bigger);
    capacity_ = capacity;
  }

  void take(EdgeList &other) {
    heap_ = std::move(other.heap_);
    std::copy(other.local_, other.local_ + IN_PLACE, local_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.size_ = 0;
    other.capacity_ = IN_PLACE;
  }

  // Invariant: heap_ holds capacity_ slots when set; otherwise the list is in local_ and
  // capacity_ is IN_PLACE. size_ <= capacity_.
  edge local_[IN_PLACE];
  std::unique_ptr<edge[]> heap_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = IN_PLACE;
};

} // namespace kel
