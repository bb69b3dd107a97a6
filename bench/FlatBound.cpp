// The flat-array sunburst layout: weights by a reverse pre-order, sector ranges by a pre-order,
// then the geometry of all nodes in parallel, counted first and written second into one array
// per result kind. Every expression keeps the plug-in's order of operations, so the results
// are the same bit for bit.
#include "FlatBound.h"
#include "sunburst/SunBurstResults.h"

#include <cmath>

namespace sunburst_bench {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

double circleArea(double radius) {
  return (PI * radius) * radius;
}

kel::Coord polar(double angle, double radius) {
  return kel::Coord(radius * std::cos(angle), radius * std::sin(angle), 0.0);
}

// What a sector's label looks like, without its points.
struct LabelShape {
  bool radial;
  double start, step, end; // arc form
  std::uint64_t count;
};

// Both the counting pass and the writing pass of flatLayout call this with the same arguments. The
// count sizes a node's slot and later bounds the writes into it, so the result must depend on the
// arguments alone.
LabelShape labelShape(double startAngle, double endAngle, double innerRadius, double radiusIncr) {
  LabelShape shape{};
  const double span = endAngle - startAngle;
  const double half = radiusIncr * 0.5;
  const double arcLength = span * (innerRadius + half);
  // The arc at mid-ring is compared with half the ring's width. With inner radius 5 and width 10
  // that is span * 10 / 5, so sectors under 0.5 radians get the radial form, which has four
  // points.
  if (arcLength / half < 1) {
    shape.radial = true;
    shape.count = 4;
    return shape;
  }
  double start = startAngle, end = endAngle, width = span;
  // An arc label covers at most a quarter turn, centred in the sector. The root spans -PI/2 to
  // 3PI/2, so its label runs from PI/4 to 3PI/4.
  if (width > PI * 0.5) {
    const double middle = (startAngle + endAngle) * 0.5;
    start = middle - PI * 0.25;
    end = middle + PI * 0.25;
    width = end - start;
  }
  shape.start = start;
  shape.end = end;
  shape.step = width / (width < PI * 0.25 ? 6.0 : 20.0);
  shape.count = 0;
  if (!(end + 0.0001 > start))
    return shape;
  // Points are counted by repeated addition, not by a division, because the writing loop adds the
  // step the same way and rounds alike. The 0.0001 tolerance keeps the end point when the sum
  // lands slightly past it: a quarter turn in 20 steps gives 21 points.
  for (double angle = start;;) {
    ++shape.count;
    const double next = angle + shape.step;
    // A step of zero, or one too small to change the angle, would otherwise loop forever.
    if (!(next > angle))
      break;
    angle = next;
    if (!(end + 0.0001 > angle))
      break;
  }
  return shape;
}

std::uint64_t pointsPerArc(double span) {
  // A full turn gets 54 points, a half turn 29 and an empty span 4, so the division by perArc - 1
  // in flatLayout never meets zero for a span of zero or more.
  return static_cast<std::uint64_t>(std::rint(50.0 * span / TWO_PI)) + 4;
}

} // namespace

void flatLayout(const FlatTree &tree, bool realSurface, FlatResults &out) {
  const std::uint32_t n = tree.size();
  const std::int64_t count = n;

  // Weights: leaves their size raised to the floor, inner nodes the sum of their children in
  // order, taken in reverse pre-order so that children are done before their parent.
  std::vector<double> weight(n);
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < count; ++i)
    weight[i] = tree.leafSize[i];
  // An explicit stack replaces recursion, so a chain as deep as the tree is large cannot exhaust
  // the call stack.
  std::vector<std::uint32_t> order;
  order.reserve(n);
  std::vector<std::uint32_t> stack{tree.root};
  while (!stack.empty()) {
    const std::uint32_t v = stack.back();
    stack.pop_back();
    order.push_back(v);
    // Children are pushed last to first so that they pop in their own order. The test precedes the
    // decrement, so an empty row pushes nothing even at index 0.
    for (std::uint32_t k = tree.childStart[v + 1]; k-- > tree.childStart[v];)
      stack.push_back(tree.children[k]);
  }
  for (std::size_t k = order.size(); k-- > 0;) {
    const std::uint32_t v = order[k];
    if (tree.childStart[v] == tree.childStart[v + 1]) {
      if (weight[v] < MIN_LEAF_WEIGHT)
        weight[v] = MIN_LEAF_WEIGHT;
      continue;
    }
    double sum = 0.0;
    for (std::uint32_t k2 = tree.childStart[v]; k2 < tree.childStart[v + 1]; ++k2)
      sum = sum + weight[tree.children[k2]];
    weight[v] = sum;
  }

  // Sector ranges, parents before children.
  std::vector<double> start(n), end(n), inner(n), incr(n);
  start[tree.root] = -1.5707963267948966;
  end[tree.root] = 4.71238898038469;
  inner[tree.root] = 5.0;
  incr[tree.root] = 10.0;
  for (std::uint32_t v : order) {
    const double anglePerWeight = (end[v] - start[v]) / weight[v];
    // Rings are one unit apart: the root's ring covers radii 5 to 15 and its children start at 16.
    const double nextInner = inner[v] + incr[v] + 1.0;
    double nextIncr = 10.0;
    if (realSurface) {
      const double ringArea = circleArea(inner[v] + incr[v]) - circleArea(inner[v]);
      // Solves for the width that gives the child ring the same area as its parent's. Below the
      // root the parent ring is 200 PI, so the width is sqrt(200 + 256) - 16, about 5.35 instead
      // of 10.
      nextIncr = std::sqrt((ringArea + circleArea(nextInner)) / PI) - nextInner;
    }
    double angle = start[v];
    for (std::uint32_t k = tree.childStart[v]; k < tree.childStart[v + 1]; ++k) {
      const std::uint32_t c = tree.children[k];
      const double share = weight[c] * anglePerWeight;
      start[c] = angle;
      end[c] = share + angle;
      inner[c] = nextInner;
      incr[c] = nextIncr;
      angle = angle + share;
    }
  }

  // Point counts, then their running sums, then the points.
  out.outlineStart.assign(std::size_t(n) + 1, 0);
  out.labelStart.assign(std::size_t(n) + 1, 0);
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < count; ++i) {
    // Counts go one slot up, so the running sum turns them into start offsets: counts 108 and 58
    // become 0, 108, 166.
    out.outlineStart[i + 1] = 2 * pointsPerArc(end[i] - start[i]);
    out.labelStart[i + 1] = labelShape(start[i], end[i], inner[i], incr[i]).count;
  }
  // This loop stays serial because each sum needs the one before it.
  for (std::uint32_t i = 0; i < n; ++i) {
    out.outlineStart[i + 1] += out.outlineStart[i];
    out.labelStart[i + 1] += out.labelStart[i];
  }
  out.outline.resize(out.outlineStart[n]);
  out.labelPoints.resize(out.labelStart[n]);
  out.labelSizes.resize(out.labelStart[n]);
  out.centre.resize(n);
  out.extent.resize(n);
  out.shape.assign(n, 50);

#pragma omp parallel for schedule(dynamic, 256)
  // Each node writes only its own slots, so the threads need no locks. Chunks are handed out on
  // demand because the work per node varies with its point count.
  for (std::int64_t i = 0; i < count; ++i) {
    const double span = end[i] - start[i];
    const std::uint64_t perArc = pointsPerArc(span);
    const double step = span / static_cast<double>(perArc - 1);
    const double outer = inner[i] + incr[i];
    kel::Coord *p = &out.outline[out.outlineStart[i]];
    double angle = start[i];
    for (std::uint64_t k = 0; k < perArc; ++k, angle += step)
      p[k] = polar(angle, inner[i]);
    // The outer arc runs backwards from the end angle, so the two arcs join into a single loop
    // around the sector.
    angle = end[i];
    for (std::uint64_t k = 0; k < perArc; ++k, angle -= step)
      p[perArc + k] = polar(angle, outer);
    kel::Coord low = p[0], high = p[0];
    for (std::uint64_t k = 0; k < 2 * perArc; ++k)
      for (std::size_t axis = 0; axis < 3; ++axis) {
        if (p[k][axis] < low[axis])
          low[axis] = p[k][axis];
        if (p[k][axis] > high[axis])
          high[axis] = p[k][axis];
      }
    out.centre[i] = (low + high) * 0.5f;
    out.extent[i] = kel::Size(high.x() - low.x(), high.y() - low.y(), 1.0f);

    const LabelShape shape = labelShape(start[i], end[i], inner[i], incr[i]);
    kel::Coord *q = &out.labelPoints[out.labelStart[i]];
    double *s = &out.labelSizes[out.labelStart[i]];
    const double half = incr[i] * 0.5;
    const double midRadius = inner[i] + half;
    if (shape.radial) {
      const double arcLength = span * midRadius;
      double from = inner[i], to = inner[i] + incr[i];
      if (arcLength > 0 && arcLength / half < 1.0 / 6.0) {
        const double cut = incr[i] - 4 * arcLength;
        from = inner[i] + cut;
        to = (inner[i] + incr[i]) - cut;
      }
      const double mid = (end[i] + start[i]) * 0.5;
      const kel::Coord first = polar(mid, from), last = polar(mid, to);
      const kel::Coord middle = (last + first) * 0.5f;
      // The points lie at 0, 1/4, 3/4 and 1 of the way, not at even distances, and the sizes below
      // are blended in the same proportions.
      q[0] = first;
      q[1] = (first + middle) * 0.5f;
      q[2] = (middle + last) * 0.5f;
      q[3] = last;
      const double firstSize = from * span * 0.5, lastSize = to * span * 0.5;
      const double middleSize = (lastSize + firstSize) * 0.5;
      s[0] = firstSize;
      s[1] = (firstSize + middleSize) * 0.5;
      s[2] = (middleSize + lastSize) * 0.5;
      s[3] = lastSize;
    } else {
      const double arcLength = span * midRadius;
      // A quarter of the arc length, capped at half the ring's width. The two cases meet at a
      // ratio of 4: with half = 5, an arc of 12 gives 3 and arcs from 20 up give 5.
      const double labelSize = arcLength / half < 4 ? 0.25 * arcLength : half;
      double a = shape.start;
      for (std::uint64_t k = 0; k < shape.count; ++k, a = a + shape.step) {
        q[k] = polar(a, midRadius);
        s[k] = labelSize;
      }
    }
  }
}

} // namespace sunburst_bench
