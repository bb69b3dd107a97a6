// Hue per branch, lightness per depth.
#include "picture/SectorColours.h"

#include <algorithm>
#include <cmath>

namespace sunburst_cli {

namespace {

// HSL to sRGB; hue in degrees, saturation and lightness in [0, 1].
Rgb fromHsl(double hue, double saturation, double lightness) {
  const double c = (1 - std::fabs(2 * lightness - 1)) * saturation;
  const double h = std::fmod(hue, 360.0) / 60.0;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
  case 0:
    r = c, g = x;
    break;
  case 1:
    r = x, g = c;
    break;
  case 2:
    g = c, b = x;
    break;
  case 3:
    g = x, b = c;
    break;
  case 4:
    r = x, b = c;
    break;
  default:
    r = c, b = x;
    break;
  }
  const double m = lightness - c / 2;
  const auto channel = [m](double v) {
    return static_cast<unsigned char>(std::clamp(std::lround((v + m) * 255), 0L, 255L));
  };
  return Rgb{channel(r), channel(g), channel(b)};
}

} // namespace

Rgb sectorColour(int branch, int branchCount, int depth) {
  const double hue = branchCount > 0 ? 360.0 * branch / branchCount : 0.0;
  // Depth 1 sits at mid lightness; each ring outwards adds a step until the shades would get
  // too close to the white background.
  const double lightness = std::min(0.45 + 0.08 * std::max(depth - 1, 0), 0.85);
  return fromHsl(hue, 0.65, lightness);
}

std::string hexColour(Rgb colour) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "#";
  for (unsigned char v : {colour.r, colour.g, colour.b}) {
    text.push_back(digits[v >> 4]);
    text.push_back(digits[v & 15]);
  }
  return text;
}

} // namespace sunburst_cli
