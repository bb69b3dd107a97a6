// The per-node edge list and the blocks it grows into: order kept through appends and removals
// on both sides of the move from in-place storage to a block, moves that leave the source empty,
// and blocks that are reused once given back and all freed with their pool.
#include "host/EdgeList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace kel;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

std::vector<edge> contents(const EdgeList &list) {
  return std::vector<edge>(list.begin(), list.end());
}

// A list of `count` edges with ids 10, 11, ... and the same in a vector.
std::pair<EdgeList, std::vector<edge>> filled(EdgeBlocks &blocks, unsigned count) {
  EdgeList list;
  std::vector<edge> expected;
  for (unsigned k = 0; k < count; ++k) {
    list.push_back(edge(10 + k), blocks);
    expected.push_back(edge(10 + k));
  }
  return {std::move(list), expected};
}

} // namespace

TEST(EdgeList, KeepsOrderAcrossTheMoveToTheHeap) {
  EdgeBlocks blocks;
  for (unsigned count : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 256u, 257u, 600u}) {
    auto [list, expected] = filled(blocks, count);
    EXPECT_EQ(list.size(), count);
    EXPECT_EQ(list.empty(), count == 0);
    EXPECT_THAT(contents(list), ElementsAreArray(expected)) << count << " edges";
    // The heap block is where the edges are, once they have moved there.
    if (count <= 2) {
      EXPECT_EQ(list.heapBlock(), nullptr) << count << " edges";
      EXPECT_EQ(list.heapBytes(), 0u) << count << " edges";
    } else {
      EXPECT_EQ(list.heapBlock(), static_cast<const void *>(list.begin())) << count << " edges";
      EXPECT_GE(list.heapBytes(), count * sizeof(edge)) << count << " edges";
    }
  }
}

TEST(EdgeList, EraseRemovesTheFirstOccurrenceAndKeepsTheOthersInOrder) {
  EdgeBlocks blocks;
  struct Case {
    unsigned count;
    unsigned erased; // index of the removed edge
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{2, 1}, Case{3, 0}, Case{3, 1}, Case{3, 2},
                       Case{9, 0}, Case{9, 4}, Case{9, 8}}) {
    auto [list, expected] = filled(blocks, c.count);
    EXPECT_TRUE(list.erase(expected[c.erased]));
    expected.erase(expected.begin() + c.erased);
    EXPECT_THAT(contents(list), ElementsAreArray(expected))
        << c.count << " edges, erased #" << c.erased;
    // The list still grows after a removal.
    list.push_back(edge(99), blocks);
    expected.push_back(edge(99));
    EXPECT_THAT(contents(list), ElementsAreArray(expected))
        << c.count << " edges, erased #" << c.erased << ", then appended";
  }
}

TEST(EdgeList, EraseOfAnAbsentEdgeChangesNothing) {
  EdgeBlocks blocks;
  for (unsigned count : {0u, 2u, 5u}) {
    auto [list, expected] = filled(blocks, count);
    EXPECT_FALSE(list.erase(edge(3)));
    EXPECT_THAT(contents(list), ElementsAreArray(expected)) << count << " edges";
  }
}

TEST(EdgeList, DuplicatesAreRemovedOneAtATime) {
  EdgeBlocks blocks;
  EdgeList list;
  for (unsigned id : {7u, 8u, 7u, 9u, 7u})
    list.push_back(edge(id), blocks);
  EXPECT_TRUE(list.erase(edge(7)));
  EXPECT_THAT(contents(list), ElementsAreArray({edge(8), edge(7), edge(9), edge(7)}));
}

TEST(EdgeList, MovesTakeTheEdgesAndLeaveTheSourceEmpty) {
  EdgeBlocks blocks;
  for (unsigned count : {0u, 2u, 3u, 12u}) {
    auto [source, expected] = filled(blocks, count);
    EdgeList constructed(std::move(source));
    EXPECT_THAT(contents(constructed), ElementsAreArray(expected)) << count << " edges";
    EXPECT_THAT(contents(source), IsEmpty()) << count << " edges";
    // A moved-from list is usable again.
    source.push_back(edge(1), blocks);
    EXPECT_THAT(contents(source), ElementsAreArray({edge(1)}));

    EdgeList assigned;
    assigned.push_back(edge(5), blocks);
    assigned.push_back(edge(6), blocks);
    assigned.push_back(edge(7), blocks); // in a block: released before the move, not lost
    assigned.release(blocks);
    EXPECT_THAT(contents(assigned), IsEmpty());
    assigned = std::move(constructed);
    EXPECT_THAT(contents(assigned), ElementsAreArray(expected)) << count << " edges";
    EXPECT_THAT(contents(constructed), IsEmpty()) << count << " edges";
  }
}

TEST(EdgeBlocks, BlocksDoNotOverlapAndAGivenBackBlockIsHandedOutAgainForItsSizeOnly) {
  EdgeBlocks blocks;
  struct Held {
    edge *block;
    std::uint32_t capacity;
  };
  // Every pooled size and a few alone ones, each block filled with its own ids.
  std::vector<Held> held;
  for (int round = 0; round < 300; ++round)
    for (std::uint32_t capacity = EdgeBlocks::SMALLEST; capacity <= 4 * EdgeBlocks::largestPooled();
         capacity *= 2)
      if (capacity <= EdgeBlocks::largestPooled() || round % 100 == 0)
        held.push_back({blocks.take(capacity), capacity});
  for (std::size_t k = 0; k < held.size(); ++k)
    for (std::uint32_t j = 0; j < held[k].capacity; ++j)
      held[k].block[j] = edge(static_cast<unsigned>(k * 7919 + j));
  for (std::size_t k = 0; k < held.size(); ++k)
    for (std::uint32_t j = 0; j < held[k].capacity; ++j)
      ASSERT_EQ(held[k].block[j].id, k * 7919 + j) << "block " << k << ", slot " << j;
  EXPECT_EQ(blocks.aloneCount(), 6u);
  // 300 rounds of all seven pooled sizes take 300 * 508 edges, 610 KB: chunks that double.
  EXPECT_LE(blocks.chunkCount(), 12u);

  const Held small = held[0];
  blocks.give(small.block, small.capacity);
  EXPECT_NE(blocks.take(2 * small.capacity), small.block);
  EXPECT_EQ(blocks.take(small.capacity), small.block);
  for (const Held &h : held)
    if (h.capacity > EdgeBlocks::largestPooled())
      blocks.give(h.block, h.capacity);
  EXPECT_EQ(blocks.aloneCount(), 0u);
  // The pool frees the blocks still held when it goes (the leak checker of the sanitizer build
  // sees the rest).
}
