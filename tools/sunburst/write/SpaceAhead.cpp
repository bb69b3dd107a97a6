// Space reserved through fallocate(FALLOC_FL_KEEP_SIZE) and given back by ftruncate.
#include "write/SpaceAhead.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace sunburst_cli {

void SpaceAhead::before(int fd, std::uint64_t end, std::size_t bytes) {
  if (unavailable_ || end + bytes <= reserved_)
    return;
  std::uint64_t wanted = reserved_;
  while (wanted < end + bytes)
    wanted += std::clamp(wanted, FIRST_STEP, LARGEST_STEP);
#ifdef FALLOC_FL_KEEP_SIZE
  const auto from = static_cast<off_t>(reserved_);
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, static_cast<off_t>(wanted - reserved_)) == 0) {
    reserved_ = wanted;
    return;
  }
#else
  (void)fd;
#endif
  // Not supported here, or no room for the step: the writes go on without, and whatever part of
  // the step was taken goes in release().
  unavailable_ = true;
}

void SpaceAhead::release(int fd, std::uint64_t end) {
  // Truncating to the size the file has frees the blocks past its end; the bytes stay. A file
  // system that cannot leaves them reserved, which costs space, not data.
  if (reserved_ > end || unavailable_)
    (void)!::ftruncate(fd, static_cast<off_t>(end));
  reserved_ = 0;
  unavailable_ = false;
}

} // namespace sunburst_cli
