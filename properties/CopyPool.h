// The places where a value store keeps the copies it owns: TYPE-sized slots carved from chunks
// that grow geometrically, handed out in address order and taken back through a free list. A
// store of a million values thus makes a few dozen allocations instead of a million, keeps no
// allocator header per copy, and, when it is emptied, destroys its copies in address order
// (the order they were made in) and frees its chunks at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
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
  // Destroys every object made here and not released, in ascending address order, then frees
  // every chunk. touches(object) names memory that destroying the object reaches (the block it
  // owns, say); that memory is fetched a few objects ahead. Needs no memory of its own.
  template <class Touches> void destroyAll(Touches &&touches) noexcept {
    const Slot *newest = chunks_.empty() ? nullptr : chunks_.back().slots.get();
    std::sort(chunks_.begin(), chunks_.end(), [](const Chunk &a, const Chunk &b) {
      return std::less<const Slot *>()(a.slots.get(), b.slots.get());
    });
    free_ = sortedByAddress(free_);
    LiveWalk scout(*this, newest);
    for (std::size_t k = 0; k < FETCH_AHEAD && scout.live(); ++k)
      scout.advance();
    for (LiveWalk walk(*this, newest); walk.live(); walk.advance()) {
      if (scout.live()) {
        __builtin_prefetch(touches(*scout.object()), 1);
        scout.advance();
      }
      walk.object()->~TYPE();
    }
    clear();
  }

private:
  static constexpr std::size_t FIRST_CHUNK = 8;
  static constexpr std::size_t LARGEST_CHUNK = 65536;
  // How many objects ahead destroyAll fetches what the destruction will reach.
  static constexpr std::size_t FETCH_AHEAD = 8;

  union Slot {
    Slot *nextFree;
    alignas(TYPE) unsigned char bytes[sizeof(TYPE)];
  };
  struct Chunk {
    std::unique_ptr<Slot[]> slots;
    std::size_t size;
  };

  // Walks the slots that hold objects, in address order. Precondition: chunks sorted by
  // address and the free list sorted by address.
  class LiveWalk {
  public:
    LiveWalk(const CopyPool &pool, const Slot *newest)
        : pool_(pool), newest_(newest), free_(pool.free_) {
      enterChunk(0);
      skipFree();
    }
    bool live() const { return slot_ != nullptr; }
    TYPE *object() const { return reinterpret_cast<TYPE *>(slot_->bytes); }
    void advance() {
      ++slot_;
      skipFree();
    }

  private:
    // The first slot of chunk k, or the end of the walk.
    void enterChunk(std::size_t k) {
      chunk_ = k;
      if (k == pool_.chunks_.size()) {
        slot_ = nullptr;
        return;
      }
      Slot *first = pool_.chunks_[k].slots.get();
      slot_ = first;
      // The newest chunk has handed out its slots up to next_ only.
      last_ = first == newest_ ? pool_.next_ : first + pool_.chunks_[k].size;
    }
    void skipFree() {
      while (slot_ != nullptr) {
        if (slot_ == last_) {
          enterChunk(chunk_ + 1);
        } else if (slot_ == free_) {
          free_ = free_->nextFree;
          ++slot_;
        } else {
          return;
        }
      }
    }

    const CopyPool &pool_;
    const Slot *newest_;
    const Slot *free_; // the next free slot at or after the cursor
    std::size_t chunk_ = 0;
    Slot *slot_ = nullptr;
    Slot *last_ = nullptr;
  };

  // The list starting at head, sorted by ascending address (merge sort in place).
  static Slot *sortedByAddress(Slot *head) noexcept {
    std::size_t length = 0;
    for (Slot *s = head; s != nullptr; s = s->nextFree)
      ++length;
    for (std::size_t run = 1; run < length; run *= 2) {
      Slot *rest = head;
      Slot **tail = &head;
      while (rest != nullptr) {
        Slot *left = rest;
        Slot *right = cut(left, run);
        rest = cut(right, run);
        Slot **link = tail;
        *link = merge(left, right, tail);
      }
    }
    return head;
  }
  // Cuts the list after n slots; returns what followed (null when it was shorter).
  static Slot *cut(Slot *head, std::size_t n) noexcept {
    for (std::size_t k = 1; head != nullptr && k < n; ++k)
      head = head->nextFree;
    if (head == nullptr)
      return nullptr;
    Slot *rest = head->nextFree;
    head->nextFree = nullptr;
    return rest;
  }
  // Merges two sorted lists; *tail is left pointing at the merged list's last link.
  static Slot *merge(Slot *a, Slot *b, Slot **&tail) noexcept {
    Slot *merged = nullptr;
    Slot **link = &merged;
    while (a != nullptr && b != nullptr) {
      Slot *&smaller = std::less<Slot *>()(b, a) ? b : a;
      *link = smaller;
      link = &smaller->nextFree;
      smaller = smaller->nextFree;
    }
    *link = a != nullptr ? a : b;
    while (*link != nullptr)
      link = &(*link)->nextFree;
    tail = link;
    return merged;
  }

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
    chunks_.push_back(Chunk{std::move(chunk), chunkSlots_});
    chunkSlots_ = std::min(2 * chunkSlots_, LARGEST_CHUNK);
  }

  std::vector<Chunk> chunks_; // the newest last, except inside destroyAll
  Slot *free_ = nullptr;      // slots taken back, last first
  Slot *next_ = nullptr;      // the newest chunk's slots not yet handed out: [next_, end_)
  Slot *end_ = nullptr;
  std::size_t chunkSlots_ = FIRST_CHUNK;
};

} // namespace kel
