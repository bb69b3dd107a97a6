// Encoding a laid-out tree for the page. Angles come from the plug-in's outlines: a node's
// outline starts with its inner arc at the start angle, and its outer arc starts at the end
// angle, so the end angle of every node and the root's start angle give the whole tiling.
#include "write/PageData.h"

#include "host/ThreadTeam.h"
#include "layout/LayoutDriver.h"
#include "tree/TextTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// What the encoding reads of a node's outline: where its outer arc begins (-1 when the outline
// is not an inner and an outer arc of equal length), its end angle as a fraction of a turn from
// the root's start ([0, 1), whole turns left out) and the span its points give, in turns.
struct OutlineEnd {
  std::size_t outer = std::size_t(-1);
  double turnFraction = 0;
  double estimate = 0;
};

OutlineEnd outlineEnd(const std::vector<kel::Coord> &outline, double rootStart) {
  OutlineEnd e;
  e.outer = outerArcStart(outline);
  if (e.outer == std::size_t(-1))
    return e;
  e.estimate = (double(e.outer) - 4) / 50; // about 50 points per turn plus 4
  e.turnFraction = (angleOf(outline[e.outer]) - rootStart) / TWO_PI;
  e.turnFraction -= std::floor(e.turnFraction);
  return e;
}

// The node's end angle in angle units from the root's start, given where it starts. atan2
// knows the angle only up to whole turns; the number of points on each arc tells the span to
// within a hundredth of a turn, which picks the turn.
std::int64_t endUnits(const OutlineEnd &e, std::int64_t startUnits) {
  if (e.outer == std::size_t(-1))
    return startUnits;
  const double expected = startUnits / PAGE_ANGLE_UNITS_PER_TURN + e.estimate;
  const double end = e.turnFraction + std::round(expected - e.turnFraction);
  if (!std::isfinite(end))
    return startUnits; // an outline of no numbers (weights that were none) spans nothing
  const auto units = static_cast<std::int64_t>(std::llround(end * PAGE_ANGLE_UNITS_PER_TURN));
  return units > startUnits ? units : startUnits;
}

// Deduplicates values, numbering them in the order they are first met.
template <typename Key> class Numbering {
public:
  // The number of `key`, and whether it is new.
  std::pair<std::uint32_t, bool> add(const Key &key) {
    const auto [it, added] = numbers_.try_emplace(key, std::uint32_t(numbers_.size()));
    return {it->second, added};
  }
  std::size_t size() const { return numbers_.size(); }

private:
  std::unordered_map<Key, std::uint32_t> numbers_;
};

// Numbering for names, of which a tree has about as many as nodes, in the order they are first
// met: the numbers are the same as any other numbering in that order gives.
class NameNumbering {
public:
  // Room for `most` names, the most that may be added.
  explicit NameNumbering(std::size_t most) : table_(most, NameOf{&names_}) { names_.reserve(most); }
  // The table looks its names up here.
  NameNumbering(const NameNumbering &) = delete;
  NameNumbering &operator=(const NameNumbering &) = delete;

  // The table slot that `name` (hashed as `hash`) would be looked up in first; for prefetching.
  const void *firstSlot(std::uint64_t hash) const { return table_.firstSlot(hash); }

  static std::uint64_t hashOf(std::string_view name) { return Table::hashOf(name); }

  // The number of `name` (hashed as `hash`), and whether it is new. `name` must outlive this.
  // Precondition: fewer names than the most the table was made for, or `name` among them.
  std::pair<std::uint32_t, bool> add(std::string_view name, std::uint64_t hash) {
    const int number = static_cast<int>(names_.size());
    const int before = table_.add(name, hash, number);
    if (before >= 0)
      return {static_cast<std::uint32_t>(before), false};
    names_.push_back(name);
    return {static_cast<std::uint32_t>(number), true};
  }

  std::size_t size() const { return names_.size(); }

private:
  struct NameOf {
    const std::vector<std::string_view> *names;
    std::string_view operator()(int number) const { return (*names)[number]; }
  };
  using Table = TextTable<NameOf>;

  std::vector<std::string_view> names_; // by number
  Table table_;
};

// How many nodes ahead of the one being encoded its name's table slot is fetched.
constexpr std::size_t NAME_FETCH_AHEAD = 8;

// Nodes per block of the walk, read ahead on every core, and per chunk of a block on a core.
constexpr std::size_t READ_BLOCK = 4096;
constexpr std::size_t READ_CHUNK = 1024;

// What the walk needs of a node that can be read on any core ahead of it: its outline's end,
// its name's hash and what the hierarchy and the colouring hold of it. The outlines lie all over
// the heap, and reading them is most of the cost.
struct NodeReading {
  OutlineEnd end;
  std::uint64_t nameHash;
  double size;
  std::size_t children;
  int parent;
  int depth;
  Rgb fill;
};

} // namespace

PageTree encodePageTree(const LaidOutTree &tree, const std::vector<Rgb> &fills) {
  const CompactHierarchy &h = tree.hierarchy;
  const std::vector<int> order = h.preOrder();
  const std::vector<int> depth = h.depths();

  NameNumbering names(order.size());
  Numbering<std::uint32_t> colourNumbers;
  PageTree encoded;
  std::string nameBytes, records;
  std::vector<double> radii; // inner, outer per depth; NaN until a node of that depth is met
  records.reserve(order.size() * 8);

  const auto &rootOutline = tree.polygons->nodeValue(tree.nodeOf[0]);
  const double rootStart = rootOutline.empty() ? -TWO_PI / 4 : angleOf(rootOutline[0]);
  // Where the next child of each node starts, in angle units from the root's start.
  std::vector<std::int64_t> nextStart(h.nodes.size(), 0);

  // The nodes are read in blocks on every core, while the calling thread walks the blocks read
  // in pre-order: the start of each node's span depends on its previous sibling's end, and the
  // names and colours are numbered as they are first met.
  const unsigned int threads = kel::teamFor(order.size(), READ_BLOCK);
  const std::size_t slots = 2 * static_cast<std::size_t>(threads);
  std::vector<std::vector<NodeReading>> readings(
      slots, std::vector<NodeReading>(std::min(READ_BLOCK, order.size())));
  const auto read = [&](std::size_t begin, std::size_t end) {
    std::vector<NodeReading> &block = readings[begin / READ_BLOCK % slots];
    for (std::size_t k = begin; k < end; ++k) {
      const int i = order[k];
      NodeReading &r = block[k % READ_BLOCK];
      r.end = outlineEnd(tree.polygons->nodeValue(tree.nodeOf[i]), rootStart);
      const CompactNode node = h.nodes[i];
      r.nameHash = NameNumbering::hashOf(node.name);
      r.size = tree.subtreeSizes[i];
      r.children = node.children.size();
      r.parent = node.parent;
      r.depth = depth[i];
      r.fill = fills[i];
    }
  };
  const auto walk = [&](std::size_t b) {
    const std::vector<NodeReading> &block = readings[b % slots];
    const std::size_t first = b * READ_BLOCK, last = std::min(first + READ_BLOCK, order.size());
    for (std::size_t k = first; k < last; ++k) {
      if (k + NAME_FETCH_AHEAD < last)
        __builtin_prefetch(names.firstSlot(block[(k + NAME_FETCH_AHEAD) % READ_BLOCK].nameHash));
      const NodeReading &r = block[k % READ_BLOCK];
      const int i = order[k];
      const std::int64_t start = r.parent < 0 ? 0 : nextStart[r.parent];
      const std::int64_t end = endUnits(r.end, start);
      nextStart[i] = start;
      if (r.parent >= 0)
        nextStart[r.parent] = end;

      const std::string_view nodeName = h.nodes[i].name;
      const auto [name, newName] = names.add(nodeName, r.nameHash);
      if (newName) {
        if (name > 0)
          nameBytes.push_back('\0');
        appendName(nameBytes, nodeName);
      }
      const Rgb fill = r.fill;
      const auto [colour, newColour] =
          colourNumbers.add(std::uint32_t(fill.r) << 16 | fill.g << 8 | fill.b);
      if (newColour)
        encoded.colours.push_back(fill);

      const std::size_t d = static_cast<std::size_t>(r.depth);
      if (radii.size() < 2 * (d + 1))
        radii.resize(2 * (d + 1), NAN);
      if (std::isnan(radii[2 * d]) && r.end.outer != std::size_t(-1)) {
        const auto &outline = tree.polygons->nodeValue(tree.nodeOf[i]);
        radii[2 * d] = radiusOf(outline[0]);
        radii[2 * d + 1] = radiusOf(outline[r.end.outer]);
      }

      putVarint(records, r.children);
      putVarint(records, name);
      putVarint(records, colour);
      putVarint(records, static_cast<std::uint64_t>(end - start));
      putSize(records, r.size);
    }
  };
  kel::forEachBlockInOrder(order.size(), READ_BLOCK, READ_CHUNK, threads, slots - 1, read, walk);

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
