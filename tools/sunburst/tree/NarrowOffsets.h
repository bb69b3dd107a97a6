// Ascending offsets held in narrow words: the low bits of each offset in a word of its own, and
// the few positions where the offsets pass a multiple of the word's range listed apart, so that
// the starts of a million names that take less than 4 GiB together cost 4 bytes each, not 8.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace sunburst_cli {

// A sequence of ascending 64-bit offsets, read by position, stored in Words (an unsigned type
// narrower than 64 bits) and a list of the positions where the bits above a word grow.
template <class Word> class NarrowOffsets {
  static_assert(std::numeric_limits<Word>::is_integer && !std::numeric_limits<Word>::is_signed &&
                    std::numeric_limits<Word>::digits < 64,
                "an unsigned word narrower than 64 bits");

public:
  // Appends `offset`. \pre offset is no smaller than the last one appended.
  void push_back(std::uint64_t offset) {
    const std::uint64_t high = offset >> BITS;
    if (high != (raises_.empty() ? 0 : raises_.back().high))
      raises_.push_back(Raise{low_.size(), high});
    low_.push_back(static_cast<Word>(offset));
  }
  // The offset appended at position k. \pre k < size().
  std::uint64_t operator[](std::size_t k) const {
    const std::uint64_t low = low_[k];
    if (raises_.empty() || k < raises_.front().first)
      return low;
    const auto after =
        std::upper_bound(raises_.begin(), raises_.end(), k,
                         [](std::size_t at, const Raise &r) { return at < r.first; });
    return (after - 1)->high << BITS | low;
  }
  // Makes room for `count` offsets.
  void reserve(std::size_t count) { low_.reserve(count); }
  // How many offsets were appended.
  std::size_t size() const { return low_.size(); }

private:
  static constexpr unsigned int BITS = std::numeric_limits<Word>::digits;

  // From position `first` on, the offsets' bits above the word are `high`.
  struct Raise {
    std::size_t first;
    std::uint64_t high;
  };

  std::vector<Word> low_;     // each offset's low BITS bits
  std::vector<Raise> raises_; // by ascending position, one where the high bits grow
};

} // namespace sunburst_cli
