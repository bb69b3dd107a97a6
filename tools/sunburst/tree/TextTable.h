// Texts found by their hash in one flat open-addressing table of numbers (linear probing, at
// most half full), each slot keeping 32 bits of its text's hash so that texts are compared only
// when those match: looking a text up costs one or two cache misses and no allocation, where a
// node-based map spent most of a million texts' time missing the cache, and freeing it node by
// node. The texts themselves stay with the caller, found by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace sunburst_cli {

// A set of numbered texts for at most `most` of them; textOf(n) gives the text of number n.
// Invariant: at most half the slots are used.
template <class TextOf> class TextTable {
public:
  TextTable(std::size_t most, TextOf textOf) : textOf_(std::move(textOf)) {
    std::size_t capacity = 16;
    while (capacity < 2 * most)
      capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }

  static std::uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

  // The slot that a text of hash `hash` is looked for in first; for fetching it ahead.
  const void *firstSlot(std::uint64_t hash) const { return &slots_[hash & mask_]; }

  // Adds number `number` for `text` (of hash `hash`); returns the number that `text` already
  // has instead, or -1 when it is new. Precondition: fewer than `most` numbers added so far.
  int add(std::string_view text, std::uint64_t hash, int number) {
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot &s = slots_[at];
      if (s.number < 0) {
        s = Slot{tag, number};
        return -1;
      }
      if (s.tag == tag && textOf_(s.number) == text)
        return s.number;
    }
  }

  // The number of `text`; -1 when it has none.
  int find(std::string_view text) const {
    const std::uint64_t h = hashOf(text);
    const std::uint32_t tag = tagOf(h);
    for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
      const Slot &s = slots_[at];
      if (s.number < 0)
        return -1;
      if (s.tag == tag && textOf_(s.number) == text)
        return s.number;
    }
  }

private:
  struct Slot {
    std::uint32_t tag = 0;
    int number = -1; // -1: free
  };
  // The hash's high half: the low bits already chose the slot.
  static std::uint32_t tagOf(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

  TextOf textOf_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

} // namespace sunburst_cli
