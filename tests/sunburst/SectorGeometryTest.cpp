// Checks of the sector geometry functions one by one: point counts, outlines, both label forms
// with their boundaries, and the ring thickness rules.
#include "sunburst/SectorGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace sunburst;

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double ROOT_START = -1.5707963267948966;
constexpr double ROOT_END = 4.71238898038469;

double radiusOf(const kel::Coord &p) {
  return std::hypot(double(p.x()), double(p.y()));
}
double angleOf(const kel::Coord &p) {
  return std::atan2(double(p.y()), double(p.x()));
}

// Difference of two angles brought into (-pi, pi].
double angleGap(double a, double b) {
  return std::remainder(a - b, TWO_PI);
}

// Shoelace area in the x-y plane; negative for a clockwise polygon in a y-up frame.
double signedArea(const std::vector<kel::Coord> &polygon) {
  double twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const kel::Coord &a = polygon[i];
    const kel::Coord &b = polygon[(i + 1) % polygon.size()];
    twice += double(a.x()) * double(b.y()) - double(b.x()) * double(a.y());
  }
  return twice / 2;
}

struct PointsCase {
  const char *what;
  double span;
  std::uint64_t expected;
};

TEST(PointsPerArc, FollowsTheSpanAndRoundsHalvesToEven) {
  const PointsCase cases[] = {
      {"empty span", 0.0, 4},
      {"full turn", TWO_PI, 54},
      {"half turn (25)", PI, 29},
      {"quarter turn (12.5 down to 12)", PI / 2, 16},
      {"1.5 up to 2", 1.5 * TWO_PI / 50, 6},
      {"2.5 down to 2", 2.5 * TWO_PI / 50, 6},
      {"13.5 up to 14", 13.5 * TWO_PI / 50, 18},
      {"tiny span", 1e-9, 4},
  };
  for (const PointsCase &c : cases)
    EXPECT_EQ(pointsPerArc(c.span), c.expected) << c.what;
}

TEST(SectorOutline, RootRunsAroundBothCircles) {
  const std::vector<kel::Coord> outline = sectorOutline(ROOT_START, ROOT_END, 5.0, 10.0);
  ASSERT_EQ(outline.size(), 108u);
  const double step = (ROOT_END - ROOT_START) / 53;
  for (std::size_t k = 0; k < 54; ++k) {
    SCOPED_TRACE("k = " + std::to_string(k));
    const kel::Coord &inner = outline[k];
    const kel::Coord &outer = outline[54 + k];
    EXPECT_NEAR(radiusOf(inner), 5.0, 1e-5);
    EXPECT_NEAR(radiusOf(outer), 15.0, 1e-5);
    EXPECT_NEAR(angleGap(angleOf(inner), ROOT_START + k * step), 0.0, 1e-5);
    EXPECT_NEAR(angleGap(angleOf(outer), ROOT_END - k * step), 0.0, 1e-5);
    EXPECT_EQ(inner.z(), 0.0f);
    EXPECT_EQ(outer.z(), 0.0f);
  }
  // Both circles start and end at the -y direction, where the polygon joins them.
  EXPECT_NEAR(outline.front().y(), -5.0, 1e-6);
  EXPECT_NEAR(outline[53].y(), -5.0, 1e-5);
  EXPECT_NEAR(outline[54].y(), -15.0, 1e-5);
  EXPECT_NEAR(outline.back().y(), -15.0, 1e-5);
}

TEST(SectorOutline, QuarterTurnHasSixteenPointsPerArcAndMeetsItsEnds) {
  const double start = 0.25;
  const double end = start + PI / 2;
  const std::vector<kel::Coord> outline = sectorOutline(start, end, 16.0, 10.0);
  ASSERT_EQ(outline.size(), 32u);
  EXPECT_NEAR(angleGap(angleOf(outline[0]), start), 0.0, 1e-6);
  EXPECT_NEAR(angleGap(angleOf(outline[15]), end), 0.0, 1e-6);
  EXPECT_NEAR(angleGap(angleOf(outline[16]), end), 0.0, 1e-6);
  EXPECT_NEAR(angleGap(angleOf(outline[31]), start), 0.0, 1e-6);
  EXPECT_NEAR(radiusOf(outline[15]), 16.0, 1e-5);
  EXPECT_NEAR(radiusOf(outline[16]), 26.0, 1e-5);
}

TEST(SectorOutline, IsClockwiseAndCoversTheSector) {
  struct Case {
    double start, end, inner, incr;
  };
  const Case cases[] = {
      {ROOT_START, ROOT_END, 5, 10}, {0.0, PI / 2, 16, 10},  {1.0, 1.3, 16, 10},
      {2.0, 2.02, 27, 10},           {-1.0, 2.5, 16, 5.354},
  };
  for (const Case &c : cases) {
    const std::vector<kel::Coord> outline = sectorOutline(c.start, c.end, c.inner, c.incr);
    const double outer = c.inner + c.incr;
    const double sector = (c.end - c.start) / 2 * (outer * outer - c.inner * c.inner);
    // Chords cut a little off each arc: at most a few percent with the point counts used.
    EXPECT_LT(signedArea(outline), 0.0) << c.start << ".." << c.end;
    EXPECT_NEAR(-signedArea(outline) / sector, 1.0, 0.01) << c.start << ".." << c.end;
  }
}

TEST(MeasureSector, LabelSizeSwitchesToHalfTheThicknessAtRatioFour) {
  struct Case {
    const char *what;
    double span, inner, incr;
    double ratio, labelSize;
  };
  const Case cases[] = {
      {"root", TWO_PI, 5, 10, 4 * PI, 5},
      {"ratio 1.26", 0.3, 16, 10, 1.26, 1.575},
      {"ratio exactly 4", 1.5, 10, 12, 4, 6},
      {"just below 4", 1.4999, 10, 12, 1.4999 * 16 / 6, 0.25 * 1.4999 * 16},
  };
  for (const Case &c : cases) {
    const SectorMeasures m = measureSector(1.0, 1.0 + c.span, c.inner, c.incr);
    EXPECT_NEAR(m.ratio, c.ratio, 1e-9) << c.what;
    EXPECT_NEAR(m.labelSize, c.labelSize, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(m.midRadius, c.inner + c.incr / 2) << c.what;
  }
}

// Expected label of a sector: its form, and the radius and size at each point.
struct LabelCase {
  const char *what;
  double start, span, inner, incr;
  bool radial;
  std::vector<double> radii; // for the radial form; the arc form lies on the middle circle
  std::vector<double> sizes; // for the radial form; the arc form repeats one size
  std::size_t arcPoints;     // arc form only
  double arcSize;            // arc form only
};

void expectLabel(const LabelCase &c) {
  SCOPED_TRACE(c.what);
  const double end = c.start + c.span;
  const LabelPath label = sectorLabel(c.start, end, c.inner, c.incr);
  ASSERT_EQ(label.points.size(), label.sizes.size());
  if (c.radial) {
    ASSERT_EQ(label.points.size(), 4u);
    const double middle = (c.start + end) / 2;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(radiusOf(label.points[i]), c.radii[i], 2e-5) << "point " << i;
      EXPECT_NEAR(angleGap(angleOf(label.points[i]), middle), 0.0, 1e-6) << "point " << i;
      EXPECT_NEAR(label.sizes[i], c.sizes[i], 1e-12) << "size " << i;
    }
    return;
  }
  ASSERT_EQ(label.points.size(), c.arcPoints);
  const double midRadius = c.inner + c.incr / 2;
  for (std::size_t i = 0; i < label.points.size(); ++i) {
    EXPECT_NEAR(radiusOf(label.points[i]), midRadius, 2e-5) << "point " << i;
    EXPECT_DOUBLE_EQ(label.sizes[i], c.arcSize) << "size " << i;
  }
}

TEST(SectorLabel, FormsAndSizesAtRingOne) {
  // clang-format off
  const LabelCase cases[] = {
      {"span 0.3: arc, 7 points on radius 21", 0.7, 0.3, 16, 10, false, {}, {}, 7, 1.575},
      {"span 0.1: radial outwards",
       0.7, 0.1, 16, 10, true, {16, 18.5, 23.5, 26}, {0.8, 0.925, 1.175, 1.3}, 0, 0},
      {"span 0.02: radial inwards, ends cut by 8.32",
       0.7, 0.02, 16, 10, true, {24.32, 22.66, 19.34, 17.68},
       {0.2432, 0.2266, 0.1934, 0.1768}, 0, 0},
  };
  // clang-format on
  for (const LabelCase &c : cases)
    expectLabel(c);
}

TEST(SectorLabel, FormBoundaries) {
  // Inner radius 10 and thickness 12 give half = 6 and midRadius = 16, so span 0.375 makes the
  // ratio exactly 1, span 0.0625 exactly 1/6 and span 1.5 exactly 4.
  // At ratio 4 a quarter of the arc length equals half the thickness, so that case pins the
  // form and the point count; the size rule itself is told apart by MeasureSector above.
  // clang-format off
  const LabelCase cases[] = {
      {"ratio exactly 1 takes the arc form", 0.0, 0.375, 10, 12, false, {}, {}, 7, 1.5},
      {"ratio exactly 1/6 is radial without the cut",
       0.0, 0.0625, 10, 12, true, {10, 13, 19, 22}, {0.3125, 0.40625, 0.59375, 0.6875}, 0, 0},
      {"ratio exactly 4: size is half the thickness", 0.0, 1.5, 10, 12, false, {}, {}, 21, 6},
      {"width exactly pi/4 divides by 20", 0.0, PI / 4, 16, 10, false, {}, {}, 21,
       0.25 * (PI / 4) * 21},
      {"width just below pi/4 divides by 6", 0.0, std::nextafter(PI / 4, 0.0), 16, 10, false, {},
       {}, 7, 0.25 * std::nextafter(PI / 4, 0.0) * 21},
      {"quarter turn is not cut", 0.0, PI / 2, 16, 10, false, {}, {}, 21, 5},
      {"zero span, ratio 0: radial on the whole thickness",
       0.5, 0.0, 16, 10, true, {16, 18.5, 23.5, 26}, {0, 0, 0, 0}, 0, 0},
  };
  // clang-format on
  for (const LabelCase &c : cases)
    expectLabel(c);
}

TEST(SectorLabel, RootLabelIsTheQuarterTurnAroundTheTop) {
  const LabelPath label = sectorLabel(ROOT_START, ROOT_END, 5.0, 10.0);
  ASSERT_EQ(label.points.size(), 21u);
  ASSERT_EQ(label.sizes.size(), 21u);
  for (std::size_t i = 0; i < 21; ++i) {
    EXPECT_NEAR(radiusOf(label.points[i]), 10.0, 1e-5);
    EXPECT_NEAR(angleOf(label.points[i]), PI / 4 + i * (PI / 2) / 20, 1e-5) << i;
    EXPECT_DOUBLE_EQ(label.sizes[i], 5.0);
  }
}

TEST(ArcLabel, HalfTurnIsCutToTheCentredQuarterTurn) {
  const LabelPath label = arcLabel(0.0, PI, 21.0, 5.0);
  ASSERT_EQ(label.points.size(), 21u);
  EXPECT_NEAR(angleOf(label.points.front()), PI / 4, 1e-6);
  EXPECT_NEAR(angleOf(label.points.back()), 3 * PI / 4, 1e-6);
}

TEST(ArcLabel, SmallStepsKeepEveryPointBelowTheMargin) {
  // Width 0.00006: the step 0.00001 is below the margin, so points continue past the end up to
  // end + 0.0001. On the unit circle near angle 0 the y coordinate is the angle.
  const double width = 0.00006;
  const LabelPath label = arcLabel(0.0, width, 1.0, 0.5);
  const double step = width / 6;
  ASSERT_GT(label.points.size(), 7u);
  ASSERT_EQ(label.points.size(), label.sizes.size());
  const double last = label.points.back().y();
  EXPECT_LT(last, width + 0.0001 + 1e-9);
  EXPECT_GE(last + step, width + 0.0001 - 1e-9);
  EXPECT_NEAR(double(label.points.size()), (width + 0.0001) / step, 1.0);
}

TEST(ArcLabel, DegenerateRangesEndAtOnce) {
  // A reversed range beyond the margin has no label at all.
  EXPECT_TRUE(arcLabel(1.0, 0.5, 10.0, 1.0).points.empty());
  EXPECT_TRUE(arcLabel(1.0, 0.5, 10.0, 1.0).sizes.empty());
  // A zero width gives a zero step; the angle cannot advance, so the path stops at one point.
  const LabelPath still = arcLabel(1.0, 1.0, 10.0, 1.0);
  EXPECT_EQ(still.points.size(), 1u);
  EXPECT_EQ(still.sizes.size(), 1u);
  // A slightly reversed range within the margin steps backwards: also one point, not a hang.
  EXPECT_EQ(arcLabel(1.0, 1.0 - 0.00005, 10.0, 1.0).points.size(), 1u);
}

TEST(RingThickness, ComputeRadiusIncrKeepsTheRingArea) {
  struct Case {
    double inner, incr, next;
  };
  const Case cases[] = {{5, 10, 16}, {16, 5.354, 22.354}, {0, 1, 2}, {100, 0.5, 101.5}};
  for (const Case &c : cases) {
    const double incr = computeRadiusIncr(c.inner, c.incr, c.next);
    const double before = circleArea(c.inner + c.incr) - circleArea(c.inner);
    const double after = circleArea(c.next + incr) - circleArea(c.next);
    EXPECT_GT(incr, 0.0);
    EXPECT_NEAR(after / before, 1.0, 1e-12) << c.inner << " " << c.incr << " " << c.next;
  }
}

TEST(RingThickness, RingsByDepth) {
  // "Real surface": every ring keeps the root ring's area 200 pi.
  const double first = computeRadiusIncr(5.0, DEFAULT_RADIUS_INCR, 16.0);
  EXPECT_NEAR(16.0 + first, std::sqrt(456.0), 1e-12);
  EXPECT_NEAR(16.0 + first, 21.354, 5e-4);
  const double secondInner = 16.0 + first + radiusSpace;
  const double second = nextRingThickness(16.0, first, secondInner, true);
  EXPECT_NEAR(secondInner, 22.354, 5e-4);
  EXPECT_NEAR(secondInner + second, 26.452, 5e-4);
  // Otherwise the constant, whatever this ring's own thickness.
  EXPECT_EQ(nextRingThickness(16.0, first, secondInner, false), 10.0);
  EXPECT_EQ(nextRingThickness(5.0, 3.5, 9.5, false), DEFAULT_RADIUS_INCR);
  EXPECT_EQ(radiusSpace, 1.0);
  EXPECT_DOUBLE_EQ(circleArea(2.0), 4 * PI);
}

} // namespace
