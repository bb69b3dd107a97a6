// Free pages back to the system through glibc's malloc_trim.
#include "FreePages.h"

#include <malloc.h>

namespace sunburst_cli {

void giveBackFreePages(std::size_t nodes) {
  if (nodes >= GIVE_BACK_FROM)
    ::malloc_trim(0);
}

} // namespace sunburst_cli
