// Label fitting. In the text box's own frame x runs outwards along the sector's middle radius
// and y across it; the sector is then the part of the ring within the half-angle `alpha` of
// that radius. A box is inside when its edge nearest the centre clears the inner circle, its
// far corners the outer circle, and its corners nearest the centre the two side edges.
#include "picture/LabelFitting.h"

#include "picture/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace sunburst_cli {

namespace {

constexpr double PI = 3.141592653589793;

struct Interval {
  double low, high; // range of the box centre's distance from the ring's centre
  bool empty() const { return !(low <= high); }
};

// Where the centre of a box of `along` (extent along the radius) x `across` may lie.
Interval centreRange(const SectorRoom &room, double along, double across, double padding) {
  const double alpha = std::min(0.5 * (room.endAngle - room.startAngle), PI);
  const double inner = room.innerRadius + padding, outer = room.outerRadius - padding;
  const double halfAcross = 0.5 * across;
  if (outer * outer < halfAcross * halfAcross)
    return {1, 0};
  Interval range{inner + 0.5 * along,
                 std::sqrt(outer * outer - halfAcross * halfAcross) - 0.5 * along};
  if (alpha < PI) {
    const double sine = std::sin(alpha);
    if (sine <= 1e-12)
      return {1, 0};
    // The nearer corners (x = centre - along/2, y = +-across/2) keep `padding` from the sides.
    range.low = std::max(range.low, 0.5 * along + (padding + halfAcross * std::cos(alpha)) / sine);
  }
  return range;
}

double boxAlong(LabelForm form, double width, double height) {
  return form == LabelForm::Arc ? height : width;
}
double boxAcross(LabelForm form, double width, double height) {
  return form == LabelForm::Arc ? width : height;
}

// The box centre's distance for a text of `width` at `fontSize`, or a negative value when it
// does not fit: as near the ring's middle as the room allows.
double placeBox(const SectorRoom &room, LabelForm form, double width, double fontSize,
                double padding) {
  const double height = TEXT_BOX_HEIGHT * fontSize;
  const Interval range =
      centreRange(room, boxAlong(form, width, height), boxAcross(form, width, height), padding);
  if (range.empty())
    return -1;
  return std::clamp(0.5 * (room.innerRadius + room.outerRadius), range.low, range.high);
}

// The largest font size in [min, max] at which `text` fits in `form`; 0 when none does.
double largestFontSize(const std::string &text, const SectorRoom &room, LabelForm form,
                       const LabelLimits &limits) {
  const double unitWidth = textWidth(text, 1.0);
  const auto fits = [&](double size) {
    return placeBox(room, form, unitWidth * size, size, limits.padding) >= 0;
  };
  if (!fits(limits.minFontSize))
    return 0;
  if (fits(limits.maxFontSize))
    return limits.maxFontSize;
  double low = limits.minFontSize, high = limits.maxFontSize;
  for (int step = 0; step < 16; ++step) {
    const double middle = 0.5 * (low + high);
    (fits(middle) ? low : high) = middle;
  }
  return low;
}

// Readable rotation of a text running in `form` at the middle angle `angle`.
double rotationFor(LabelForm form, double angle) {
  double degrees = form == LabelForm::Arc ? 90 - angle * 180 / PI : -angle * 180 / PI;
  degrees = std::fmod(degrees, 360.0);
  if (degrees > 180)
    degrees -= 360;
  if (degrees <= -180)
    degrees += 360;
  if (degrees > 90.0001)
    degrees -= 180;
  else if (degrees < -90.0001)
    degrees += 180;
  return degrees;
}

FittedLabel placed(std::string text, bool shortened, LabelForm form, double fontSize,
                   const SectorRoom &room, const LabelLimits &limits) {
  FittedLabel label;
  label.width = textWidth(text, fontSize);
  label.centreRadius = placeBox(room, form, label.width, fontSize, limits.padding);
  label.text = std::move(text);
  label.shortened = shortened;
  label.form = form;
  label.fontSize = fontSize;
  label.angle = 0.5 * (room.startAngle + room.endAngle);
  label.rotation = rotationFor(form, label.angle);
  return label;
}

} // namespace

bool boxFits(const SectorRoom &room, LabelForm form, double width, double height,
             double centreRadius, double padding) {
  const Interval range =
      centreRange(room, boxAlong(form, width, height), boxAcross(form, width, height), padding);
  const double slack = 1e-9 * std::max(1.0, room.outerRadius);
  return !range.empty() && centreRadius >= range.low - slack && centreRadius <= range.high + slack;
}

FittedLabel fitLabel(const std::string &name, const SectorRoom &room, LabelForm preferred,
                     const LabelLimits &limits) {
  if (name.empty() || !(room.outerRadius > room.innerRadius) || !(room.endAngle > room.startAngle))
    return {};
  const LabelForm other = preferred == LabelForm::Arc ? LabelForm::Radial : LabelForm::Arc;
  const double preferredSize = largestFontSize(name, room, preferred, limits);
  const double otherSize = largestFontSize(name, room, other, limits);
  // The other form wins only when it shows the name clearly larger.
  if (preferredSize > 0 && !(otherSize > 1.3 * preferredSize))
    return placed(name, false, preferred, preferredSize, room, limits);
  if (otherSize > 0)
    return placed(name, false, other, otherSize, room, limits);

  // Shortened at the minimum size: the most characters that fit, in either form.
  const std::size_t length = textLength(name);
  if (length <= 3)
    return {};
  FittedLabel best;
  std::size_t bestCount = 0;
  for (LabelForm form : {preferred, other}) {
    const auto fits = [&](std::size_t count) {
      return placeBox(room, form, textWidth(shortenedText(name, count), limits.minFontSize),
                      limits.minFontSize, limits.padding) >= 0;
    };
    if (!fits(3))
      continue;
    std::size_t low = 3, high = length - 1; // fits(low) holds; the whole name does not fit
    while (low < high) {
      const std::size_t middle = (low + high + 1) / 2;
      (fits(middle) ? low = middle : high = middle - 1);
    }
    if (low > bestCount) {
      bestCount = low;
      best = placed(shortenedText(name, low), true, form, limits.minFontSize, room, limits);
    }
  }
  return best;
}

} // namespace sunburst_cli
