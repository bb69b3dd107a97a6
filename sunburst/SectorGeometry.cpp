// Sector outline, label paths and ring thickness of the sunburst layout.
#include "sunburst/SectorGeometry.h"

#include <cmath>

const double radiusSpace = 1.0;
const double DEFAULT_RADIUS_INCR = 10.0;

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = PI * 0.5;
constexpr double QUARTER_PI = PI * 0.25;
// Keeps the last label point although the accumulated angle overshoots the end by rounding.
constexpr double LABEL_END_MARGIN = 0.0001;
constexpr double POINTS_PER_TURN = 50.0;

kel::Coord polarPoint(double angle, double radius) {
  return kel::Coord(radius * std::cos(angle), radius * std::sin(angle), 0.0);
}

} // namespace

double circleArea(double radius) {
  return (PI * radius) * radius;
}

double computeRadiusIncr(double innerRadius, double radiusIncr, double nextInnerRadius) {
  const double ringArea = circleArea(innerRadius + radiusIncr) - circleArea(innerRadius);
  return std::sqrt((ringArea + circleArea(nextInnerRadius)) / PI) - nextInnerRadius;
}

namespace sunburst {

double nextRingThickness(double innerRadius, double radiusIncr, double nextInnerRadius,
                         bool realSurface) {
  return realSurface ? computeRadiusIncr(innerRadius, radiusIncr, nextInnerRadius)
                     : DEFAULT_RADIUS_INCR;
}

std::uint64_t pointsPerArc(double span) {
  // std::rint follows the current rounding mode, which is round-half-to-even unless changed.
  return static_cast<std::uint64_t>(std::rint(POINTS_PER_TURN * span / TWO_PI)) + 4;
}

std::vector<kel::Coord> sectorOutline(double startAngle, double endAngle, double innerRadius,
                                      double radiusIncr) {
  const double span = endAngle - startAngle;
  const std::uint64_t perArc = pointsPerArc(span);
  const double step = span / static_cast<double>(perArc - 1);
  const double outerRadius = innerRadius + radiusIncr;
  std::vector<kel::Coord> outline;
  outline.reserve(2 * perArc);
  double angle = startAngle;
  for (std::uint64_t k = 0; k < perArc; ++k, angle += step)
    outline.push_back(polarPoint(angle, innerRadius));
  angle = endAngle;
  for (std::uint64_t k = 0; k < perArc; ++k, angle -= step)
    outline.push_back(polarPoint(angle, outerRadius));
  return outline;
}

SectorMeasures measureSector(double startAngle, double endAngle, double innerRadius,
                             double radiusIncr) {
  SectorMeasures m;
  m.span = endAngle - startAngle;
  m.half = radiusIncr * 0.5;
  m.midRadius = innerRadius + m.half;
  m.arcLength = m.span * m.midRadius;
  m.ratio = m.arcLength / m.half;
  m.labelSize = m.ratio < 4 ? 0.25 * m.arcLength : m.half;
  return m;
}

// radialLabel's path into `points` (replaced) and its sizes appended to `sizes`.
static void appendRadialLabel(double startAngle, double endAngle, double innerRadius,
                              double radiusIncr, std::vector<kel::Coord> &points,
                              std::vector<double> &sizes) {
  const double span = endAngle - startAngle;
  const SectorMeasures m = measureSector(startAngle, endAngle, innerRadius, radiusIncr);
  double fromRadius = innerRadius;
  double toRadius = innerRadius + radiusIncr;
  if (m.arcLength > 0 && m.ratio < 1.0 / 6.0) {
    // The whole of the cut comes off each end, so the path now runs inwards.
    const double cut = radiusIncr - 4 * m.arcLength;
    fromRadius = innerRadius + cut;
    toRadius = (innerRadius + radiusIncr) - cut;
  }
  // Both ends lie on one ray: its cosine and sine serve both.
  const double midAngle = (endAngle + startAngle) * 0.5;
  const double cosine = std::cos(midAngle);
  const double sine = std::sin(midAngle);
  const kel::Coord first(fromRadius * cosine, fromRadius * sine, 0.0);
  const kel::Coord last(toRadius * cosine, toRadius * sine, 0.0);
  const kel::Coord middle = (last + first) * 0.5f;

  const double firstSize = fromRadius * span * 0.5;
  const double lastSize = toRadius * span * 0.5;
  const double middleSize = (lastSize + firstSize) * 0.5;

  points = {first, (first + middle) * 0.5f, (middle + last) * 0.5f, last};
  sizes.insert(sizes.end(), {firstSize, (firstSize + middleSize) * 0.5,
                             (middleSize + lastSize) * 0.5, lastSize});
}

LabelPath radialLabel(double startAngle, double endAngle, double innerRadius, double radiusIncr) {
  LabelPath label;
  appendRadialLabel(startAngle, endAngle, innerRadius, radiusIncr, label.points, label.sizes);
  return label;
}

// arcLabel's path into `points` (replaced) and its sizes appended to `sizes`.
static void appendArcLabel(double startAngle, double endAngle, double midRadius, double labelSize,
                           std::vector<kel::Coord> &points, std::vector<double> &sizes) {
  double start = startAngle;
  double end = endAngle;
  double width = endAngle - startAngle;
  if (width > HALF_PI) {
    const double middle = (startAngle + endAngle) * 0.5;
    start = middle - QUARTER_PI;
    end = middle + QUARTER_PI;
    width = end - start;
  }
  // Indexed by (width < pi/4): a NaN width compares false and takes the twentieth.
  static const double STEP_DIVISORS[2] = {20.0, 6.0};
  const double labelStep = width / STEP_DIVISORS[width < QUARTER_PI ? 1 : 0];

  points.clear();
  if (!(end + LABEL_END_MARGIN > start))
    return;
  // The usual counts: 7 points below a quarter turn's half, 21 from it on.
  points.reserve(width < QUARTER_PI ? 7 : 21);
  double angle = start;
  for (;;) {
    points.push_back(polarPoint(angle, midRadius));
    sizes.push_back(labelSize);
    const double nextAngle = angle + labelStep;
    if (!(nextAngle > angle))
      break; // a zero, negative or vanishing step would never end
    angle = nextAngle;
    if (!(end + LABEL_END_MARGIN > angle))
      break;
  }
}

LabelPath arcLabel(double startAngle, double endAngle, double midRadius, double labelSize) {
  LabelPath label;
  appendArcLabel(startAngle, endAngle, midRadius, labelSize, label.points, label.sizes);
  return label;
}

void appendSectorLabel(double startAngle, double endAngle, double innerRadius, double radiusIncr,
                       std::vector<kel::Coord> &points, std::vector<double> &sizes) {
  const SectorMeasures m = measureSector(startAngle, endAngle, innerRadius, radiusIncr);
  if (m.ratio < 1)
    appendRadialLabel(startAngle, endAngle, innerRadius, radiusIncr, points, sizes);
  else
    appendArcLabel(startAngle, endAngle, m.midRadius, m.labelSize, points, sizes);
}

LabelPath sectorLabel(double startAngle, double endAngle, double innerRadius, double radiusIncr) {
  LabelPath label;
  appendSectorLabel(startAngle, endAngle, innerRadius, radiusIncr, label.points, label.sizes);
  return label;
}

} // namespace sunburst
