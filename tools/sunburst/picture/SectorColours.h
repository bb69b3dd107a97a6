// The colour scheme of the sunburst picture: one hue per top-level branch (the root's
// children), lighter shades further out, and a neutral grey for the root.
#pragma once

#include <string>

namespace sunburst_cli {

/// An sRGB colour, 8 bits per channel.
struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

/// The fill of the root sector.
constexpr Rgb ROOT_COLOUR{200, 200, 200};

/// The fill of a node at `depth` (1 for the root's children) in the top-level branch `branch`
/// of `branchCount` (precondition: 0 <= branch < branchCount). Hues are spread evenly around the
/// colour wheel; lightness rises with depth and levels off below white.
Rgb sectorColour(int branch, int branchCount, int depth);

/// "#rrggbb".
std::string hexColour(Rgb colour);

} // namespace sunburst_cli
