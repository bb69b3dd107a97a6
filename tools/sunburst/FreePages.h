// Handing the heap's free pages back to the system between the command's stages, so that what
// one stage leaves free does not add to the peak of the next.
#pragma once

#include <cstddef>

namespace sunburst_cli {

// Trees from this many nodes on have their free pages handed back between stages.
inline constexpr std::size_t GIVE_BACK_FROM = std::size_t(1) << 16;
// Trees from this many nodes on keep, once their graph has gone, the pages it leaves free: the
// writer's blocks, which take a few megabytes whatever the tree, then fit below the layout's
// peak (at 10^5 nodes they would raise the peak by 8%, at 5 * 10^5 by 1%).
inline constexpr std::size_t KEEP_PAGES_AFTER_GRAPH_FROM = std::size_t(1) << 19;

// Hands the heap's free pages back to the system (malloc_trim) when the tree being drawn has
// `nodes` nodes, GIVE_BACK_FROM or more; for a smaller tree the pages are few, and going through
// every thread's heap to return them costs more than it saves.
void giveBackFreePages(std::size_t nodes);

} // namespace sunburst_cli
