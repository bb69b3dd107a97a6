// Which inputs have their large blocks kept in the heap, and that such a block then comes from
// the heap instead of a mapping of its own.
#include "HeapReuse.h"
#include "read/InputFile.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using sunburst_cli::keepLargeBlocksInHeap;
using sunburst_cli::largeBlocksStayInHeap;
using sunburst_cli::SMALL_INPUT_BELOW;

namespace {

TEST(HeapReuse, LargeBlocksStayInTheHeapForSmallFilesOnly) {
  const struct {
    std::optional<std::uint64_t> inputBytes; // none: standard input or a folder
    bool kept;
  } cases[] = {
      {0, true},
      {SMALL_INPUT_BELOW - 1, true},
      {SMALL_INPUT_BELOW, false},
      {std::uint64_t(1) << 40, false},
      {std::nullopt, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(largeBlocksStayInHeap(c.inputBytes), c.kept)
        << (c.inputBytes ? std::to_string(*c.inputBytes) + " bytes" : "unknown size");
}

#if defined(__GLIBC__)
// Whether a freshly allocated block of `bytes` is mapped apart from the heap.
bool mappedApart(std::size_t bytes) {
  const std::size_t before = mallinfo2().hblks;
  void *block = std::malloc(bytes);
  if (block == nullptr)
    return false;
  *static_cast<volatile char *>(block) = 1; // used, so that the compiler keeps the pair
  const bool mapped = mallinfo2().hblks > before;
  std::free(block);
  return mapped;
}

TEST(HeapReuse, BlocksOfMegabytesAreMappedApartUntilASmallInputKeepsThemInTheHeap) {
  if (sunburst_test::underAddressSanitizer())
    GTEST_SKIP() << "AddressSanitizer's allocator takes the blocks; glibc's rule is not in play";
  // Each test runs in a process of its own, so the allocator starts from its own rule here:
  // a block above the largest one freed so far is mapped apart, whence the growing sizes.
  constexpr std::size_t MB = std::size_t(1) << 20;
  ASSERT_TRUE(mappedApart(4 * MB));
  keepLargeBlocksInHeap(SMALL_INPUT_BELOW); // not a small input: nothing changes
  EXPECT_TRUE(mappedApart(6 * MB));
  keepLargeBlocksInHeap(std::nullopt);
  EXPECT_TRUE(mappedApart(8 * MB));
  keepLargeBlocksInHeap(SMALL_INPUT_BELOW - 1);
  EXPECT_FALSE(mappedApart(12 * MB));
}
#endif

} // namespace
