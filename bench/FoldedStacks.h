// Generates a folded-stacks profile with a given number of distinct leaves, as a profiler
// would write it: frames from a small vocabulary per depth, so that lines share prefixes.
#pragma once

#include <random>
#include <string>

namespace sunburst_bench {

// `leaves` lines "f;g;...;leafN count", each ending in its own leaf frame, with 2 to 7 inner
// frames drawn from 24 names per depth and counts from 1 to 5000. As in real profiles a few
// call paths are hot: a frame's name is drawn with a bias towards the first names, so lines
// share long prefixes. Deterministic for a seed.
inline std::string foldedStacks(unsigned leaves, unsigned seed = 2024) {
  static const char *const names[] = {"main",   "run",   "parse",  "layout", "render", "alloc",
                                      "free",   "read",  "write",  "hash",   "sort",   "merge",
                                      "scan",   "emit",  "lookup", "insert", "erase",  "update",
                                      "notify", "flush", "open",   "close",  "send",   "recv"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> depth(2, 7), count(1, 5000);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto name = [&](std::mt19937 &r) {
    const double u = unit(r);
    return static_cast<int>(24 * u * u * u * u * u);
  };
  std::string text;
  text.reserve(std::size_t(leaves) * 48);
  for (unsigned k = 0; k < leaves; ++k) {
    const int frames = depth(random);
    for (int d = 0; d < frames; ++d) {
      text += names[name(random)];
      text += '_';
      text += char('a' + d);
      text += ';';
    }
    text += "leaf";
    text += std::to_string(k);
    text += ' ';
    text += std::to_string(count(random));
    text += '\n';
  }
  return text;
}

} // namespace sunburst_bench
