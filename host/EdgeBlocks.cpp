// Carving, reusing and freeing the blocks of a graph's edge lists.
#include "EdgeBlocks.h"

#include <algorithm>
#include <new>
#include <utility>

namespace kel {

// Serves edge blocks along two paths split by capacity. Pooled sizes come from their free list
// first and are otherwise carved off the current chunk; larger ones get their own allocation
// behind a linked header. give() picks the path and the free list from the capacity it is passed,
// so that must be the one used in take().
EdgeBlocks::~EdgeBlocks() {
  // The chunks go with chunks_; the alone blocks are walked.
  while (alone_ != nullptr) {
    AloneHeader *next = alone_->next;
    ::operator delete(alone_);
    alone_ = next;
  }
}

unsigned int EdgeBlocks::sizeOf(std::uint32_t capacity) {
  unsigned int size = 0;
  // For capacity 16 the loop passes 4 and 8 and stops at size 2, since 4 << 2 is 16.
  while ((SMALLEST << size) < capacity)
    ++size;
  return size;
}

edge *EdgeBlocks::take(std::uint32_t capacity) {
  if (capacity > largestPooled())
    return takeAlone(capacity);
  const unsigned int size = sizeOf(capacity);
  if (FreeBlock *block = free_[size]) {
    free_[size] = block->next;
    return reinterpret_cast<edge *>(block);
  }
  return static_cast<edge *>(carve(std::size_t(capacity) * sizeof(edge)));
}

void EdgeBlocks::give(edge *block, std::uint32_t capacity) noexcept {
  if (capacity > largestPooled()) {
    giveAlone(block);
    return;
  }
  // The link overwrites the block's first bytes, so its edges must have been copied out before.
  FreeBlock *freed = reinterpret_cast<FreeBlock *>(block);
  const unsigned int size = sizeOf(capacity);
  freed->next = free_[size];
  free_[size] = freed;
}

void *EdgeBlocks::carve(std::size_t bytes) {
  // Both pointers start null, so the first call finds no room and makes a chunk.
  if (static_cast<std::size_t>(end_ - next_) < bytes) {
    // The rest of the current chunk, smaller than the largest pooled block, stays unused.
    const std::size_t chunkBytes = std::max(nextChunkBytes_, bytes);
    const std::size_t units =
        (chunkBytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    std::unique_ptr<std::max_align_t[]> chunk(new std::max_align_t[units]);
    unsigned char *first = reinterpret_cast<unsigned char *>(chunk.get());
    // Storing the chunk may throw; next_ and end_ change only afterwards, so they still describe
    // the old chunk then.
    chunks_.push_back(std::move(chunk));
    next_ = first;
    end_ = next_ + units * sizeof(std::max_align_t);
    nextChunkBytes_ = std::min(LARGEST_CHUNK, 2 * nextChunkBytes_);
  }
  void *block = next_;
  next_ += bytes;
  return block;
}

edge *EdgeBlocks::takeAlone(std::uint32_t capacity) {
  void *memory = ::operator new(sizeof(AloneHeader) + std::size_t(capacity) * sizeof(edge));
  // New blocks go to the front of the list, hence the null previous.
  AloneHeader *header = ::new (memory) AloneHeader{nullptr, alone_};
  if (alone_ != nullptr)
    alone_->previous = header;
  alone_ = header;
  ++aloneCount_;
  return reinterpret_cast<edge *>(header + 1);
}

void EdgeBlocks::giveAlone(edge *block) noexcept {
  // Steps back over the header that takeAlone() placed right before the edges.
  AloneHeader *header = reinterpret_cast<AloneHeader *>(block) - 1;
  if (header->previous != nullptr)
    header->previous->next = header->next;
  else
    alone_ = header->next;
  if (header->next != nullptr)
    header->next->previous = header->previous;
  --aloneCount_;
  ::operator delete(header);
}

} // namespace kel
