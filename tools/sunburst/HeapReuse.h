// Large blocks kept in the heap for a small input: freed, they stay in the process for the
// stages after, which reuse pages already faulted in instead of mapping fresh ones.
#pragma once

#include <cstdint>
#include <optional>

namespace sunburst_cli {

// Whether an input of `inputBytes` (none: standard input or a folder, whose size is not known
// beforehand) has its large blocks kept in the heap: a small input file (isSmallInputFile). Any
// other leaves them to the allocator's own rule, which maps each block of 128 kB or more apart
// and hands its pages back when it is freed.
bool largeBlocksStayInHeap(std::optional<std::uint64_t> inputBytes);

// When largeBlocksStayInHeap says so for `inputBytes`, has the allocator take every block
// below 32 MB from the heap (mallopt(M_MMAP_THRESHOLD)): the reading stage's buffers, the
// graph's arrays and the plug-in's scratch, freed, then give their pages to the stages after.
// Where the allocator is not glibc's, nothing changes.
void keepLargeBlocksInHeap(std::optional<std::uint64_t> inputBytes);

} // namespace sunburst_cli
