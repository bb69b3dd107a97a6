// Per-thread memory pool for small objects that are created and deleted very often (the
// equal-value iterators): a class C derived from MemoryPool<C> takes its memory from lock-free
// per-thread free lists that are refilled by chunks of 20 slots.
#pragma once

#include "host/ThreadManager.h"

#include <array>
#include <cstddef>
#include <vector>

namespace kel {

// Gives C (which derives from MemoryPool<C>) a class-specific operator new and delete backed by
// one MemoryChunkManager per C. Thread t touches only list t, so no lock is needed; thread
// numbers (ThreadManager::getThreadNumber) must be below ThreadManager::MAX_THREADS.
// Exported even from modules built with hidden visibility, so that every module shares one
// manager per class: memory from one module's pool may be released by another.
template <class C> class [[gnu::visibility("default")]] MemoryPool {
public:
  // Slots handed out per chunk obtained from malloc.
  static constexpr std::size_t CHUNK_SLOTS = 20;

  // The chunk and free lists of one pooled class. Chunks stay listed under the thread that
  // obtained them and are all freed when the manager is destroyed (at unload); pooled objects
  // must all be gone by then.
  class MemoryChunkManager {
  public:
    MemoryChunkManager() = default;
    MemoryChunkManager(const MemoryChunkManager &) = delete;
    MemoryChunkManager &operator=(const MemoryChunkManager &) = delete;
    // Frees every chunk, thread by thread in ascending order.
    ~MemoryChunkManager();

    // Memory for one C for the calling thread: the last released slot of this thread, else slot
    // 19 of a new chunk whose slots 0..18 go onto the free list. Throws std::bad_alloc, with
    // nothing recorded, when no chunk can be obtained.
    void *getObject();
    // Puts `slot` onto the calling thread's free list. A slot that cannot be listed (the list
    // cannot grow) stays unused inside its chunk until the chunk is freed.
    void releaseObject(void *slot) noexcept;

    // Number of chunks obtained by thread `t` (read-only view for checks and tests).
    std::size_t chunkCount(unsigned int t) const { return chunkLists[t].size(); }
    // Chunk `i` of thread `t`, in the order obtained. Precondition: i < chunkCount(t).
    const void *chunk(unsigned int t, std::size_t i) const { return chunkLists[t][i]; }
    // Number of slots thread `t` may hand out before it needs a new chunk.
    std::size_t freeListSize(unsigned int t) const { return freeLists[t].size(); }

  private:
    std::array<std::vector<void *>, ThreadManager::MAX_THREADS> chunkLists;
    std::array<std::vector<void *>, ThreadManager::MAX_THREADS> freeLists;
  };

  // Memory from the pool for a C; other sizes (classes derived from C) use the global heap.
  static void *operator new(std::size_t size);
  // Returns a C's memory to the calling thread's free list. Also runs when a constructor
  // throws, so a failed construction gives its slot back.
  static void operator delete(void *p, std::size_t size) noexcept;

  // The one manager of C, a template static data member: every module that names it shares
  // one instance, and only its
  // first initialisation takes effect. Implicit instantiations are initialised in no fixed order; a
  // unit that must create several managers in a fixed order instantiates them explicitly, in that
  // order:
  //   template MemoryPool<X>::MemoryChunkManager MemoryPool<X>::_memoryChunkManager;
  static MemoryChunkManager _memoryChunkManager;

protected:
  MemoryPool() = default;
  ~MemoryPool() = default;
};

template <class C> typename MemoryPool<C>::MemoryChunkManager MemoryPool<C>::_memoryChunkManager;

// The pool manager of C (read-only views for checks and tests).
template <class C> typename MemoryPool<C>::MemoryChunkManager &touchMemoryPool() {
  return MemoryPool<C>::_memoryChunkManager;
}

} // namespace kel

#include "properties/cxx/memorypool.cxx"
