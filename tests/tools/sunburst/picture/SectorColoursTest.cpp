// The colour scheme: branches tell apart, shades lighten outwards, nothing fades to white.
#include "picture/SectorColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

using namespace sunburst_cli;

namespace {

// Twice the HSL lightness, from 0 to 510, left undivided so that it stays a whole number.
int lightness(Rgb c) {
  return std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b});
}

TEST(SectorColours, EveryBranchGetsItsOwnColourAndNoneIsGrey) {
  for (int count : {1, 2, 3, 7, 12}) {
    std::set<std::tuple<int, int, int>> seen;
    for (int branch = 0; branch < count; ++branch) {
      const Rgb c = sectorColour(branch, count, 1);
      // The set drops repeats, so its size equals `count` only if no two branches share a colour.
      seen.insert({c.r, c.g, c.b});
      EXPECT_GT(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 60)
          << "branch " << branch << " of " << count << " is too grey to tell from the root";
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
  }
}

TEST(SectorColours, ShadesLightenOutwardsAndStayOffWhite) {
  for (int branch = 0; branch < 5; ++branch) {
    int previous = 0;
    for (int depth = 1; depth <= 12; ++depth) {
      const Rgb c = sectorColour(branch, 5, depth);
      EXPECT_GE(lightness(c), previous) << "branch " << branch << " depth " << depth;
      // Up to depth 4 each step must be visibly lighter; further out the shade may level off but
      // not darken.
      if (depth <= 4) {
        EXPECT_GT(lightness(c), previous) << "branch " << branch << " depth " << depth;
      }
      // One channel below 240 is enough to keep a tint: (255, 239, 255) passes, (250, 245, 240)
      // does not.
      EXPECT_LT(std::min({c.r, c.g, c.b}), 240) << "depth " << depth << " is near white";
      previous = lightness(c);
    }
  }
}

TEST(SectorColours, HexText) {
  // 10 and 11 need a leading zero to fill two digits.
  EXPECT_EQ(hexColour(Rgb{10, 11, 255}), "#0a0bff");
  EXPECT_EQ(hexColour(ROOT_COLOUR), "#c8c8c8");
  EXPECT_EQ(hexColour(sectorColour(0, 1, 1)).size(), 7u);
}

} // namespace
