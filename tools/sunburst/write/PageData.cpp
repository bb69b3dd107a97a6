// Encoding a laid-out tree for the page. Angles come from the plug-in's outlines: a node's
// outline starts with its inner arc at the start angle, and its outer arc starts at the end
// angle, so the end angle of every node and the root's start angle give the whole tiling.
#include "write/PageData.h"

#include "layout/LayoutDriver.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace sunburst_cli {

namespace {

constexpr double TWO_PI = 6.283185307179586;

void putVarint(std::string &out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

template <typename Float, typename Bits> void putFloat(std::string &out, Float value) {
  static_assert(sizeof(Float) == sizeof(Bits));
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (std::size_t k = 0; k < sizeof bits; ++k)
    out.push_back(static_cast<char>(bits >> (8 * k) & 0xff));
}

void putFloat32(std::string &out, float value) {
  putFloat<float, std::uint32_t>(out, value);
}
void putFloat64(std::string &out, double value) {
  putFloat<double, std::uint64_t>(out, value);
}

void putSize(std::string &out, double size) {
  if (size >= 0 && size < 4503599627370496.0 && size == std::floor(size)) {
    putVarint(out, static_cast<std::uint64_t>(size) * 2);
  } else {
    putVarint(out, 1);
    putFloat64(out, size);
  }
}

// A name as the page stores it: NUL separates names, so a NUL inside one shows as U+2400.
void appendName(std::string &out, std::string_view name) {
  for (char c : name) {
    if (c == '\0')
      out += "\xE2\x90\x80";
    else
      out.push_back(c);
  }
}

double angleOf(const kel::Coord &p) {
  return std::atan2(double(p.y()), double(p.x()));
}
double radiusOf(const kel::Coord &p) {
  return std::hypot(double(p.x()), double(p.y()));
}

// Where a node's outer arc begins, or -1 when the outline is not an inner and an outer arc of
// equal length.
std::size_t outerArcStart(const std::vector<kel::Coord> &outline) {
  if (outline.size() < 2 || outline.size() % 2 != 0)
    return std::size_t(-1);
  return outline.size() / 2;
}

// The node's end angle in angle units from the root's start, given where it starts. atan2
// knows the angle only up to whole turns; the number of points on each arc (about 50 per turn
// plus 4) tells the span to within a hundredth of a turn, which picks the turn.
std::int64_t endUnits(const std::vector<kel::Coord> &outline, std::int64_t startUnits,
                      double rootStart) {
  const std::size_t outer = outerArcStart(outline);
  if (outer == std::size_t(-1))
    return startUnits;
  const double estimate = (double(outer) - 4) / 50; // turns
  double end = (angleOf(outline[outer]) - rootStart) / TWO_PI;
  end -= std::floor(end);
  const double expected = startUnits / PAGE_ANGLE_UNITS_PER_TURN + estimate;
  end += std::round(expected - end);
  if (!std::isfinite(end))
    return startUnits; // an outline of no numbers (weights that were none) spans nothing
  const auto units = static_cast<std::int64_t>(std::llround(end * PAGE_ANGLE_UNITS_PER_TURN));
  return units > startUnits ? units : startUnits;
}

// Deduplicates values, numbering them in the order they are first met.
template <typename Key> class Numbering {
public:
  explicit Numbering(std::size_t expected = 0) { numbers_.reserve(expected); }
  // The number of `key`, and whether it is new.
  std::pair<std::uint32_t, bool> add(const Key &key) {
    const auto [it, added] = numbers_.try_emplace(key, std::uint32_t(numbers_.size()));
    return {it->second, added};
  }
  std::size_t size() const { return numbers_.size(); }

private:
  std::unordered_map<Key, std::uint32_t> numbers_;
};

} // namespace

PageTree encodePageTree(const LaidOutTree &tree, const std::vector<Rgb> &fills) {
  const CompactHierarchy &h = tree.hierarchy;
  const std::vector<int> order = h.preOrder();
  const std::vector<int> depth = h.depths();

  Numbering<std::string_view> names(order.size());
  Numbering<std::uint32_t> colourNumbers;
  PageTree encoded;
  std::string nameBytes, records;
  std::vector<double> radii; // inner, outer per depth; NaN until a node of that depth is met
  records.reserve(order.size() * 8);

  const auto &rootOutline = tree.polygons->nodeValue(tree.nodeOf[0]);
  const double rootStart = rootOutline.empty() ? -TWO_PI / 4 : angleOf(rootOutline[0]);
  // Where the next child of each node starts, in angle units from the root's start.
  std::vector<std::int64_t> nextStart(h.nodes.size(), 0);

  for (int i : order) {
    const CompactNode node = h.nodes[i];
    const auto &outline = tree.polygons->nodeValue(tree.nodeOf[i]);
    const std::int64_t start = node.parent < 0 ? 0 : nextStart[node.parent];
    const std::int64_t end = endUnits(outline, start, rootStart);
    nextStart[i] = start;
    if (node.parent >= 0)
      nextStart[node.parent] = end;

    const auto [name, newName] = names.add(node.name);
    if (newName) {
      if (name > 0)
        nameBytes.push_back('\0');
      appendName(nameBytes, node.name);
    }
    const Rgb fill = fills[i];
    const auto [colour, newColour] =
        colourNumbers.add(std::uint32_t(fill.r) << 16 | fill.g << 8 | fill.b);
    if (newColour)
      encoded.colours.push_back(fill);

    const std::size_t d = static_cast<std::size_t>(depth[i]);
    if (radii.size() < 2 * (d + 1))
      radii.resize(2 * (d + 1), NAN);
    const std::size_t outer = outerArcStart(outline);
    if (std::isnan(radii[2 * d]) && outer != std::size_t(-1)) {
      radii[2 * d] = radiusOf(outline[0]);
      radii[2 * d + 1] = radiusOf(outline[outer]);
    }

    putVarint(records, node.children.size());
    putVarint(records, name);
    putVarint(records, colour);
    putVarint(records, static_cast<std::uint64_t>(end - start));
    putSize(records, tree.subtreeSizes[i]);
  }

  std::string &out = encoded.bytes;
  out = "SBP\x01";
  putVarint(out, order.size());
  putVarint(out, radii.size() / 2);
  putVarint(out, names.size());
  putVarint(out, encoded.colours.size());
  putFloat64(out, rootStart);
  putVarint(out, nameBytes.size());
  out += nameBytes;
  for (double r : radii)
    putFloat32(out, static_cast<float>(std::isnan(r) ? 0.0 : r));
  out += records;
  return encoded;
}

} // namespace sunburst_cli
