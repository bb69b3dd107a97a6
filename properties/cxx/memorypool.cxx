// Template bodies of MemoryPool and its MemoryChunkManager; included by memorypool.h.
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kel {

template <class C> MemoryPool<C>::MemoryChunkManager::~MemoryChunkManager() {
  for (auto &chunks : chunkLists)
    for (void *chunk : chunks)
      std::free(chunk);
}

template <class C> void *MemoryPool<C>::MemoryChunkManager::getObject() {
  static_assert(alignof(C) <= alignof(std::max_align_t), "malloc alignment too small for C");
  static_assert(sizeof(C) <= SIZE_MAX / CHUNK_SLOTS, "a chunk of C would not fit in size_t");
  const unsigned int t = ThreadManager::getThreadNumber();
  std::vector<void *> &freeList = freeLists[t];
  if (!freeList.empty()) {
    void *slot = freeList.back();
    freeList.pop_back();
    return slot;
  }
  std::vector<void *> &chunks = chunkLists[t];
  // Make room in both lists first, so that nothing below can fail once the chunk exists.
  chunks.reserve(chunks.size() + 1);
  freeList.reserve(CHUNK_SLOTS - 1);
  auto *chunk = static_cast<unsigned char *>(std::malloc(CHUNK_SLOTS * sizeof(C)));
  if (chunk == nullptr)
    throw std::bad_alloc();
  chunks.push_back(chunk);
  for (std::size_t i = 0; i + 1 < CHUNK_SLOTS; ++i)
    freeList.push_back(chunk + i * sizeof(C));
  return chunk + (CHUNK_SLOTS - 1) * sizeof(C);
}

template <class C> void MemoryPool<C>::MemoryChunkManager::releaseObject(void *slot) noexcept {
  try {
    freeLists[ThreadManager::getThreadNumber()].push_back(slot);
  } catch (const std::bad_alloc &) {
    // The slot stays inside its chunk, which is freed with the manager.
  }
}

template <class C> void *MemoryPool<C>::operator new(std::size_t size) {
  if (size != sizeof(C))
    return ::operator new(size);
  return _memoryChunkManager.getObject();
}

template <class C> void MemoryPool<C>::operator delete(void *p, std::size_t size) noexcept {
  if (p == nullptr)
    return;
  if (size != sizeof(C)) {
    ::operator delete(p);
    return;
  }
  _memoryChunkManager.releaseObject(p);
}

} // namespace kel
