// Large blocks kept in the heap through glibc's mmap threshold.
#include "HeapReuse.h"
#include "read/InputFile.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sunburst_cli {

namespace {

// Blocks below this size come from the heap once large blocks are kept there: more than any
// block of a small input file asks for.
constexpr int HEAP_BLOCKS_BELOW = 32 << 20;

} // namespace

bool largeBlocksStayInHeap(std::optional<std::uint64_t> inputBytes) {
  return isSmallInputFile(inputBytes);
}

void keepLargeBlocksInHeap(std::optional<std::uint64_t> inputBytes) {
  if (!largeBlocksStayInHeap(inputBytes))
    return;
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, HEAP_BLOCKS_BELOW);
#endif
}

} // namespace sunburst_cli
