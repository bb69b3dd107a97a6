// The geometry of one sunburst sector: its outline polygon, its label path with one size per
// point, and the thickness of the next ring. Plain functions on doubles and points, so that each
// can be checked alone; SunBurst::layout wires them together.
//
// Frame: angles in radians from the +x axis, counter-clockwise; the point at angle t and radius r
// is (r cos t, r sin t, 0), computed in double and stored in single precision.
#pragma once

#include "host/Vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The module exports the ring constants and the two area functions, for hosts that place
// their own rings alike; the helpers in namespace sunburst are its own.

// Radial gap between a ring and the next one outwards.
[[gnu::visibility("default")]] extern const double radiusSpace;
// Ring thickness when every ring keeps the same thickness; also the root's thickness.
[[gnu::visibility("default")]] extern const double DEFAULT_RADIUS_INCR;

// Area of the disc of that radius, (pi * radius) * radius.
[[gnu::visibility("default")]] double circleArea(double radius);

// Thickness that a ring starting at nextInnerRadius needs to have the same area as the ring
// from innerRadius to innerRadius + radiusIncr.
[[gnu::visibility("default")]] double computeRadiusIncr(double innerRadius, double radiusIncr,
                                                        double nextInnerRadius);

namespace sunburst {

// Thickness of the children's ring: the same area as this ring when realSurface holds,
// otherwise DEFAULT_RADIUS_INCR (not this ring's own thickness).
double nextRingThickness(double innerRadius, double radiusIncr, double nextInnerRadius,
                         bool realSurface);

// Points on each arc of a sector spanning `span` radians: rint(50 span / 2pi) + 4, halves to
// even; 54 for a full turn, never below 4. Precondition: span is finite and not negative.
std::uint64_t pointsPerArc(double span);

// The sector's outline, 2 * pointsPerArc(span) points: the inner arc from startAngle towards
// endAngle, then the outer arc back. Angles advance by repeated addition of one step, so the
// last angle of an arc meets the other end only up to rounding. Clockwise in a y-up frame.
std::vector<kel::Coord> sectorOutline(double startAngle, double endAngle, double innerRadius,
                                      double radiusIncr);

// The lowest and highest coordinate of a set of points on each axis.
struct PointBounds {
  kel::Coord low;
  kel::Coord high;
};
// The bounds of `points`; all zero when there are none.
inline PointBounds pointBounds(const std::vector<kel::Coord> &points) {
  PointBounds bounds{};
  if (points.empty())
    return bounds;
  bounds.low = bounds.high = points.front();
  for (const kel::Coord &p : points)
    for (std::size_t axis = 0; axis < 3; ++axis) {
      if (p[axis] < bounds.low[axis])
        bounds.low[axis] = p[axis];
      if (p[axis] > bounds.high[axis])
        bounds.high[axis] = p[axis];
    }
  return bounds;
}

// The quantities that choose a sector's label form and size.
struct SectorMeasures {
  double span;      // endAngle - startAngle
  double half;      // half the ring's thickness
  double midRadius; // radius of the ring's middle circle
  double arcLength; // length of the middle arc
  double ratio;     // arcLength / half
  double labelSize; // 0.25 arcLength when ratio < 4, otherwise half
};
SectorMeasures measureSector(double startAngle, double endAngle, double innerRadius,
                             double radiusIncr);

// A label path: the line the label is drawn along, and one label size per point.
// Invariant: points.size() == sizes.size().
struct LabelPath {
  std::vector<kel::Coord> points;
  std::vector<double> sizes;
};

// Label along the radius through the middle angle, for sectors narrower than half their
// thickness: four points (both ends, one and three quarters of the way), sizes half the arc
// length at each point's radius. Very thin sectors (ratio below 1/6) pull both ends in by
// radiusIncr - 4 arcLength, which makes the path run inwards.
LabelPath radialLabel(double startAngle, double endAngle, double innerRadius, double radiusIncr);

// Label along the middle circle of radius midRadius, every size labelSize. A range wider than a
// quarter turn is cut to the quarter turn centred on it; the step is a twentieth of the width
// (a sixth below pi/4), and points are kept while they lie below end + 0.0001. The path stops
// early if the angle no longer advances (a zero or vanishing step), so it is always finite.
LabelPath arcLabel(double startAngle, double endAngle, double midRadius, double labelSize);

// The label of a sector: radialLabel when its ratio is below 1, otherwise (also when the ratio
// is not a number) arcLabel on its middle circle with its labelSize.
LabelPath sectorLabel(double startAngle, double endAngle, double innerRadius, double radiusIncr);

// sectorLabel's path into `points` (replaced) with its sizes appended to `sizes`, so that a
// caller gathering many sectors' sizes in one array makes no vector of sizes for each.
void appendSectorLabel(double startAngle, double endAngle, double innerRadius, double radiusIncr,
                       std::vector<kel::Coord> &points, std::vector<double> &sizes);

} // namespace sunburst
