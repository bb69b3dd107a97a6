// Bounded reading of binary values: counts and runs of trivially copyable items, with room
// made only for bytes the stream can deliver, so a damaged count cannot cause a huge allocation.
// Shared by the string descriptor and the vector descriptors.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <type_traits>

namespace kel::binary {

// Bytes a reader makes room for at a time when the stream cannot say how much it holds.
constexpr std::size_t READ_STEP_BYTES = std::size_t(1) << 16;

// How many bytes the stream holds from its read position to its end, or -1 when the stream
// cannot tell (it cannot seek). Leaves the position and a good state as they were.
inline std::int64_t bytesLeft(std::istream &is) {
  std::streambuf *buffer = is.rdbuf();
  if (!is || buffer == nullptr)
    return -1;
  const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here == std::streampos(std::streamoff(-1)))
    return -1;
  const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  // Go back to where reading stands whatever the seek to the end did.
  buffer->pubseekpos(here, std::ios_base::in);
  if (end == std::streampos(std::streamoff(-1)))
    return -1;
  const std::streamoff left = std::streamoff(end) - std::streamoff(here);
  return left < 0 ? 0 : std::int64_t(left);
}

// Reads a 4-byte native count; false when the stream ends or fails first.
inline bool readCount(std::istream &is, std::uint32_t &count) {
  std::uint32_t read = 0;
  if (!is.read(reinterpret_cast<char *>(&read), sizeof read))
    return false;
  count = read;
  return true;
}

// Resizes `out` (a std::vector or std::string of trivially copyable items) to `count` items
// and fills them from the stream's bytes. Beyond 64 KiB the count is first checked against
// the bytes the stream holds; when the stream cannot tell, room grows in 64 KiB steps as bytes
// arrive. False (with `out` in an unspecified state and the stream failed) when the stream
// ends early.
template <class Buffer> bool readItems(std::istream &is, std::uint32_t count, Buffer &out) {
  using Item = typename Buffer::value_type;
  static_assert(std::is_trivially_copyable<Item>::value, "items are read as raw bytes");
  const std::uint64_t wanted = std::uint64_t(count) * sizeof(Item);
  // Small values are read at once, without asking the stream anything: seeking a file stream
  // drops its buffer, which would cost a refill per value.
  std::int64_t left = -1;
  if (wanted > READ_STEP_BYTES) {
    left = bytesLeft(is);
    if (left >= 0 && std::uint64_t(left) < wanted) {
      is.setstate(std::ios_base::failbit);
      return false;
    }
  }
  // A stream that vouched for the bytes gets room for all of them at once; any other grows the
  // buffer step by step, so memory follows the bytes that actually arrive.
  const std::size_t step = (wanted <= READ_STEP_BYTES || left >= 0)
                               ? std::size_t(count)
                               : std::max<std::size_t>(1, READ_STEP_BYTES / sizeof(Item));
  out.clear();
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = std::min<std::size_t>(count - done, step);
    out.resize(done + n);
    is.read(reinterpret_cast<char *>(&out[0] + done), std::streamsize(n * sizeof(Item)));
    if (!is)
      return false;
    done += n;
  }
  return true;
}

} // namespace kel::binary
