// Narrow offsets read back every offset appended, below the word's range, across one or
// several of its multiples at once, and with repeats; 8-bit words make the crossings small.
#include "tree/NarrowOffsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace sunburst_cli;

namespace {

// Appends `offsets` to narrow offsets of Word and expects each back at its position.
template <class Word> void expectReadBack(const std::vector<std::uint64_t> &offsets) {
  NarrowOffsets<Word> narrow;
  narrow.reserve(offsets.size());
  for (std::uint64_t offset : offsets)
    narrow.push_back(offset);
  ASSERT_EQ(narrow.size(), offsets.size());
  for (std::size_t k = 0; k < offsets.size(); ++k)
    EXPECT_EQ(narrow[k], offsets[k]) << "position " << k;
}

} // namespace

TEST(NarrowOffsets, ReadBackWhatWasAppended) {
  const std::vector<std::vector<std::uint64_t>> cases = {
      {},
      {0},
      {0, 3, 3, 200, 255},               // within the first range, a repeat
      {0, 255, 256, 257, 511, 512},      // each multiple crossed on its own
      {10, 256, 256, 256, 300},          // a crossing repeated
      {0, 5, 1000, 1001, 70000, 70000},  // several multiples at once, twice
      {256, 512, 768},                   // starting past the first range, on multiples
      {0, (std::uint64_t(1) << 40) + 7}, // far beyond a range
  };
  for (const auto &offsets : cases) {
    SCOPED_TRACE(::testing::PrintToString(offsets));
    expectReadBack<std::uint8_t>(offsets);
    expectReadBack<std::uint32_t>(offsets);
  }
  // Past 4 GiB, 32-bit words cross their range too.
  expectReadBack<std::uint32_t>(
      {0, 0xFFFFFFFFu, std::uint64_t(1) << 32, (std::uint64_t(3) << 32) + 1});
}
