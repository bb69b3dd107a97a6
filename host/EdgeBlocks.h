// The heap room of one graph's edge lists: blocks of a power of two of edges carved from a few
// chunks and reused through a free list per size, so that the lists of a million nodes cost a
// few dozen allocations to build and as many to free, instead of one each; a block past the
// largest pooled size is allocated on its own and linked to the others of its kind.
#pragma once

#include "Element.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kel {

// Blocks of room for edges. Owns every block it hands out: they all go when it goes, whether
// given back or not. A pooled block given back is kept for the next list of its size, not
// returned to the system before the pool goes; an alone one is freed at once. Not copyable;
// not thread-safe (a graph has a single writer).
class EdgeBlocks {
public:
  EdgeBlocks() = default;
  EdgeBlocks(const EdgeBlocks &) = delete;
  EdgeBlocks &operator=(const EdgeBlocks &) = delete;
  ~EdgeBlocks();

  // The smallest capacity a block has.
  static constexpr std::uint32_t SMALLEST = 4;

  // A block with room for `capacity` edges. Precondition: capacity is SMALLEST times a power of
  // two, or above largestPooled(). Throws std::bad_alloc when no memory can be had.
  edge *take(std::uint32_t capacity);
  // Gives back a block that take(capacity) returned, to be handed out again.
  void give(edge *block, std::uint32_t capacity) noexcept;

  // The largest capacity of a pooled block; larger blocks are allocated alone.
  static constexpr std::uint32_t largestPooled() { return SMALLEST << (SIZES - 1); }
  // Chunks held for the pooled blocks, and blocks allocated alone: what freeing the pool frees.
  std::size_t chunkCount() const { return chunks_.size(); }
  std::size_t aloneCount() const { return aloneCount_; }

private:
  // Pooled sizes: SMALLEST, 2 * SMALLEST, ... , up to 2^(SIZES - 1) * SMALLEST edges (1 KiB).
  static constexpr unsigned int SIZES = 7;
  // Chunks grow from FIRST_CHUNK bytes, doubling, up to LARGEST_CHUNK: a small sub-graph takes
  // little, a large graph few chunks.
  static constexpr std::size_t FIRST_CHUNK = 1024;
  static constexpr std::size_t LARGEST_CHUNK = std::size_t(1) << 18;

  // A block in a free list, or one allocated alone (the header then sits before its edges).
  struct FreeBlock {
    FreeBlock *next;
  };
  struct AloneHeader {
    AloneHeader *previous;
    AloneHeader *next;
  };
  static_assert(sizeof(AloneHeader) % alignof(edge) == 0,
                "the edges after an alone header stay aligned");
  static_assert(SMALLEST * sizeof(edge) >= sizeof(FreeBlock) &&
                    SMALLEST * sizeof(edge) % alignof(FreeBlock) == 0,
                "every pooled block can hold a free-list link, aligned");

  // The size class of a pooled capacity.
  static unsigned int sizeOf(std::uint32_t capacity);
  // A new pooled block of `bytes`, carved from the current chunk or a new one.
  void *carve(std::size_t bytes);
  edge *takeAlone(std::uint32_t capacity);
  void giveAlone(edge *block) noexcept;

  // Invariant: free_[s] lists blocks of SMALLEST << s edges that no list holds; every pooled
  // block lies in a chunk of chunks_, [next_, end_) being the current chunk's unused room; the
  // alone blocks form a doubly linked list from alone_.
  std::array<FreeBlock *, SIZES> free_{};
  std::vector<std::unique_ptr<std::max_align_t[]>> chunks_;
  unsigned char *next_ = nullptr;
  unsigned char *end_ = nullptr;
  std::size_t nextChunkBytes_ = FIRST_CHUNK;
  AloneHeader *alone_ = nullptr;
  std::size_t aloneCount_ = 0;
};

} // namespace kel
