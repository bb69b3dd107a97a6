// Making the pages of a large block ready before it is filled, on every core at once: a block
// filled front to back from one thread otherwise takes its page faults one by one on that
// thread, and for the command's largest arrays those faults are a good part of the filling.
#pragma once

#include <cstddef>

namespace sunburst_cli {

// Asks the system to back the whole pages of [begin, begin + bytes) with memory now, in parts
// on the OpenMP threads, when the block is large (8 MiB or more); smaller blocks are left to
// fault as they are filled, as are all where the system cannot do it. The block's content is
// left as it is. Only for memory that is about to be written: the pages count as used from now.
void readyPages(const void *begin, std::size_t bytes);

} // namespace sunburst_cli
