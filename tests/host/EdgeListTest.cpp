// The per-node edge list: order kept through appends and removals on both sides of the move
// from in-place storage to the heap, and moves that leave the source empty.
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
std::pair<EdgeList, std::vector<edge>> filled(unsigned count) {
  EdgeList list;
  std::vector<edge> expected;
  for (unsigned k = 0; k < count; ++k) {
    list.push_back(edge(10 + k));
    expected.push_back(edge(10 + k));
  }
  return {std::move(list), expected};
}

} // namespace

TEST(EdgeList, KeepsOrderAcrossTheMoveToTheHeap) {
  for (unsigned count : {0u, 1u, 2u, 3u, 4u, 5u, 17u}) {
    auto [list, expected] = filled(count);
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
  struct Case {
    unsigned count;
    unsigned erased; // index of the removed edge
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{2, 1}, Case{3, 0}, Case{3, 1}, Case{3, 2},
                       Case{9, 0}, Case{9, 4}, Case{9, 8}}) {
    auto [list, expected] = filled(c.count);
    EXPECT_TRUE(list.erase(expected[c.erased]));
    expected.erase(expected.begin() + c.erased);
    EXPECT_THAT(contents(list), ElementsAreArray(expected))
        << c.count << " edges, erased #" << c.erased;
    // The list still grows after a removal.
    list.push_back(edge(99));
    expected.push_back(edge(99));
    EXPECT_THAT(contents(list), ElementsAreArray(expected))
        << c.count << " edges, erased #" << c.erased << ", then appended";
  }
}

TEST(EdgeList, EraseOfAnAbsentEdgeChangesNothing) {
  for (unsigned count : {0u, 2u, 5u}) {
    auto [list, expected] = filled(count);
    EXPECT_FALSE(list.erase(edge(3)));
    EXPECT_THAT(contents(list), ElementsAreArray(expected)) << count << " edges";
  }
}

TEST(EdgeList, DuplicatesAreRemovedOneAtATime) {
  EdgeList list;
  for (unsigned id : {7u, 8u, 7u, 9u, 7u})
    list.push_back(edge(id));
  EXPECT_TRUE(list.erase(edge(7)));
  EXPECT_THAT(contents(list), ElementsAreArray({edge(8), edge(7), edge(9), edge(7)}));
}

TEST(EdgeList, MovesTakeTheEdgesAndLeaveTheSourceEmpty) {
  for (unsigned count : {0u, 2u, 3u, 12u}) {
    auto [source, expected] = filled(count);
    EdgeList constructed(std::move(source));
    EXPECT_THAT(contents(constructed), ElementsAreArray(expected)) << count << " edges";
    EXPECT_THAT(contents(source), IsEmpty()) << count << " edges";
    // A moved-from list is usable again.
    source.push_back(edge(1));
    EXPECT_THAT(contents(source), ElementsAreArray({edge(1)}));

    EdgeList assigned;
    assigned.push_back(edge(5));
    assigned.push_back(edge(6));
    assigned.push_back(edge(7)); // on the heap: its block must be released, not kept
    assigned = std::move(constructed);
    EXPECT_THAT(contents(assigned), ElementsAreArray(expected)) << count << " edges";
    EXPECT_THAT(contents(constructed), IsEmpty()) << count << " edges";
  }
}
