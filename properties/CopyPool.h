// The places where a value store keeps the copies it owns: TYPE-sized slots carved from chunks
// that grow geometrically, handed out in address order and taken back through a free list. A
// store of a million values thus makes a few dozen allocations instead of a million, keeps no
// allocator header per copy, and frees its chunks at once when it is emptied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kel {

// Slots for objects of TYPE. Not copyable; not thread-safe (the store it serves has a single
// writer). Every object it made must be released (or the pool cleared after they were
// destroyed) before the pool goes.
template <class TYPE> class CopyPool {
public:
  CopyPool() = default;
  CopyPool(const CopyPool &) = delete;
  CopyPool &operator=(const CopyPool &) = delete;

  // A new TYPE built from `arg` in a slot of the pool. Throws std::bad_alloc when no chunk can
  // be had, or what TYPE's constructor throws; the slot is then back in the pool.
  template <class Arg> TYPE *make(Arg &&arg) {
    Slot *slot = take();
    try {
      return ::new (static_cast<void *>(slot->bytes)) TYPE(std::forward<Arg>(arg));
    } catch (...) {
      give(slot);
      throw;
    }
  }
  // Destroys an object that make() returned and takes its slot back.
  void release(TYPE *object) noexcept {
    object->~TYPE();
    give(reinterpret_cast<Slot *>(object));
  }
  // Frees every chunk. Precondition: every object made here has been released or destroyed.
  void clear() noexcept {
    chunks_.clear();
    free_ = nullptr;
    next_ = end_ = nullptr;
    chunkSlots_ = FIRST_CHUNK;
  }

private:
  static constexpr std::size_t FIRST_CHUNK = 8;
  static constexpr std::size_t LARGEST_CHUNK = 65536;

  union Slot {
    Slot *nextFree;
    alignas(TYPE) unsigned char bytes[sizeof(TYPE)];
  };

  Slot *take() {
    if (free_ != nullptr) {
      Slot *slot = free_;
      free_ = slot->nextFree;
      return slot;
    }
    if (next_ == end_)
      grow();
    return next_++;
  }
  void give(Slot *slot) noexcept {
    slot->nextFree = free_;
    free_ = slot;
  }
  void grow() {
    chunks_.reserve(chunks_.size() + 1);
    std::unique_ptr<Slot[]> chunk(new Slot[chunkSlots_]);
    next_ = chunk.get();
    end_ = next_ + chunkSlots_;
    chunks_.push_back(std::move(chunk));
    chunkSlots_ = std::min(2 * chunkSlots_, LARGEST_CHUNK);
  }

  std::vector<std::unique_ptr<Slot[]>> chunks_;
  Slot *free_ = nullptr; // slots taken back, last first
  Slot *next_ = nullptr; // the newest chunk's slots not yet handed out: [next_, end_)
  Slot *end_ = nullptr;
  std::size_t chunkSlots_ = FIRST_CHUNK;
};

} // namespace kel
