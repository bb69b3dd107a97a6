// Disk space taken for a growing output ahead of its writes. A file system that allocates
// blocks only when the data goes to disk does that all at once when a rename replaces an old
// file with the new one (ext4, so that a crash cannot leave the new name empty), which made the
// rename of a 2 MB output take some 2 ms and of a 200 MB one 55-85 ms; space taken as the file
// grows is placed then instead, in a few large steps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sunburst_cli {

// The space reserved past the bytes written to one file descriptor, and the steps it grows by.
// Reservations never change the file's size; where the file system cannot make them, or has no
// room, the writes go on without.
class SpaceAhead {
public:
  // Space taken at a time: the first step, after which each step doubles the space up to the
  // largest one, so that the space past the end stays below a step.
  static constexpr std::uint64_t FIRST_STEP = std::uint64_t(1) << 20;
  static constexpr std::uint64_t LARGEST_STEP = std::uint64_t(64) << 20;

  // Makes sure that space for `bytes` more past `end`, the bytes written so far, is reserved.
  void before(int fd, std::uint64_t end, std::size_t bytes);
  // Gives the space past `end`, the file's final size, back. Nothing is reserved afterwards.
  void release(int fd, std::uint64_t end);
  // The bytes of the file reserved so far, written or not.
  std::uint64_t reserved() const { return reserved_; }

private:
  std::uint64_t reserved_ = 0;
  bool unavailable_ = false;
};

} // namespace sunburst_cli
