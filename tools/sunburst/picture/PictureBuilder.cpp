// Building the picture. The plug-in's outlines give every sector's radii and angles in layout
// units; the picture scales them so that the deepest ring still drawn at least minRingPixels
// thick reaches the edge, walks the tree from the root (without recursion, so any depth
// works), draws each parent's runs of sub-pixel children as one sector, and fits labels.
#include "picture/PictureBuilder.h"

#include "FreePages.h"
#include "ReadyPages.h"
#include "layout/LayoutDriver.h"
#include "picture/LabelFitting.h"
#include "picture/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace sunburst_cli {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 2 * PI;

// A sector in layout units, read back from its outline.
struct Arc {
  double inner = 0, outer = 0, start = 0, end = 0;
  bool valid = false;
};

// The outline is the inner arc from the start angle, then the outer arc from the end angle
// back (S points each). Angles are brought into the root's range [-pi/2, 3pi/2).
Arc arcOf(const std::vector<kel::Coord> &outline) {
  Arc arc;
  const std::size_t half = outline.size() / 2;
  if (half < 2)
    return arc;
  const kel::Coord &first = outline[0], &lastInner = outline[half - 1], &outerFirst = outline[half];
  arc.inner = std::hypot(double(first.x()), double(first.y()));
  arc.outer = std::hypot(double(outerFirst.x()), double(outerFirst.y()));
  arc.start = std::atan2(double(first.y()), double(first.x()));
  arc.end = std::atan2(double(outerFirst.y()), double(outerFirst.x()));
  const double seam = 1e-6;
  if (arc.start < -PI / 2 - seam)
    arc.start += TWO_PI;
  if (arc.end < arc.start - seam)
    arc.end += TWO_PI;
  // Only an outline with nearly a full turn's points (54 per arc) can close on itself; a
  // tiny sector's first and last inner points coincide too.
  const bool closed =
      half >= 50 && std::hypot(double(first.x()) - lastInner.x(),
                               double(first.y()) - lastInner.y()) < 1e-4 * std::max(1.0, arc.inner);
  if (closed)
    arc.end = arc.start + TWO_PI;
  arc.end = std::max(arc.end, arc.start);
  arc.valid = std::isfinite(arc.inner) && std::isfinite(arc.outer) && std::isfinite(arc.start) &&
              std::isfinite(arc.end) && arc.outer > arc.inner;
  return arc;
}

// A node's angles in layout units as its outline gives them; NaN when the outline does not read.
struct Span {
  double start = NAN, end = NAN;
  Arc arc() const {
    Arc arc;
    arc.start = start;
    arc.end = end;
    arc.valid = !std::isnan(start);
    return arc;
  }
};

// Below this many nodes the outlines are read on the calling thread alone: waking the other
// threads would cost more than it saves.
constexpr long PARALLEL_SPANS = 16384;

// The spans of the nodes down to depth `deepest` and where each node's lies among them: only
// those nodes are drawn, often a small part of a large tree. With the spans, whether the
// plug-in runs each one's label along the radius (a four-point label path), when labels are
// drawn: then nothing more is read from the graph.
struct Spans {
  std::vector<int> slot;             // per node: its place in `of`, -1 below the deepest drawn ring
  std::vector<Span> of;              // the drawn nodes' spans, in node index order
  std::vector<unsigned char> radial; // like `of`, when labels are drawn: 1 for a radial label
  const Span &operator[](int node) const { return of[static_cast<std::size_t>(slot[node])]; }
  bool radialLabel(int node) const { return radial[static_cast<std::size_t>(slot[node])] != 0; }
};

// The spans of the nodes down to depth `deepest`, read on every core: reading an outline (two
// arc tangents, two hypotenuses and the memory it lies in) is most of the walk's cost. The
// depths, no longer needed, become the slots in their own memory.
Spans spansOf(const LaidOutTree &tree, std::vector<int> depths, int deepest, bool labels) {
  Spans spans;
  int drawn = 0;
  for (int &d : depths)
    d = d <= deepest ? drawn++ : -1;
  spans.slot = std::move(depths);
  spans.of.resize(static_cast<std::size_t>(drawn));
  if (labels)
    spans.radial.resize(static_cast<std::size_t>(drawn));
  const std::vector<int> &slot = spans.slot;
  const long count = static_cast<long>(slot.size());
#pragma omp parallel for schedule(static, 4096) if (count >= PARALLEL_SPANS)
  for (long i = 0; i < count; ++i) {
    if (slot[i] < 0)
      continue;
    const std::size_t at = static_cast<std::size_t>(slot[i]);
    const kel::node n = tree.nodeOf[i];
    const Arc arc = arcOf(tree.polygons->nodeValue(n));
    if (arc.valid)
      spans.of[at] = {arc.start, arc.end};
    if (labels)
      spans.radial[at] = tree.labelPaths->nodeValue(n).size() == 4;
  }
  return spans;
}

// Ring radii per depth in layout units (every node of a depth shares its ring).
struct Rings {
  std::vector<double> inner, outer;
};

Rings ringsOf(const LaidOutTree &tree, const std::vector<int> &depths, int maxDepth) {
  Rings rings;
  rings.inner.assign(static_cast<std::size_t>(maxDepth) + 1, -1);
  rings.outer.assign(static_cast<std::size_t>(maxDepth) + 1, -1);
  int missing = maxDepth + 1;
  for (std::size_t i = 0; i < depths.size() && missing > 0; ++i) {
    const int d = depths[i];
    if (rings.outer[d] >= 0)
      continue;
    const Arc arc = arcOf(tree.polygons->nodeValue(tree.nodeOf[i]));
    if (!arc.valid)
      continue;
    rings.inner[d] = arc.inner;
    rings.outer[d] = arc.outer;
    --missing;
  }
  // A depth whose outlines all failed to read borrows its neighbour's ring.
  for (int d = 1; d <= maxDepth; ++d)
    if (rings.outer[d] < 0) {
      rings.inner[d] = rings.outer[d - 1];
      rings.outer[d] = rings.outer[d - 1] + 1;
    }
  return rings;
}

// The deepest depth to draw: every ring down to it at least `minPixels` thick when the
// picture is scaled so that it ends at `radius` pixels.
int deepestDrawnDepth(const Rings &rings, double radius, double minPixels) {
  const int maxDepth = static_cast<int>(rings.outer.size()) - 1;
  int deepest = std::min(1, maxDepth);
  for (int d = deepest + 1; d <= maxDepth; ++d) {
    const double scale = radius / rings.outer[d];
    bool thickEnough = true;
    for (int k = 1; k <= d && thickEnough; ++k)
      thickEnough = (rings.outer[k] - rings.inner[k]) * scale >= minPixels;
    if (!thickEnough)
      break;
    deepest = d;
  }
  return deepest;
}

// One thing to draw: a node, or a run of thin siblings of one parent.
struct Item {
  int node = -1; // -1: a run
  int parent = -1;
  int depth = 0;
  Arc arc;
  int items = 1;
  double size = 0;
  int firstMember = -1;
};

class Builder {
public:
  // A builder that frees the graph of `freed` (which is `tree`) once it has read it, or none.
  Builder(const LaidOutTree &tree, const PictureOptions &options, LaidOutTree *freed = nullptr)
      : tree_(tree), h_(tree.hierarchy), options_(options), freed_(freed) {
    limits_.minFontSize = options.minFontSize;
    limits_.maxFontSize = std::max(options.maxFontSize, options.minFontSize);
  }

  Picture build() {
    picture_.width = options_.width;
    picture_.height = options_.height;
    picture_.theme = themeFor(options_.dark);
    picture_.separatorWidth =
        std::clamp(std::min(picture_.width, picture_.height) / 1000.0, 0.5, 2.0);
    const double titleBand = placeTitle();
    const double margin = std::max(4.0, 0.012 * std::min(picture_.width, picture_.height));
    const double availableRadius =
        std::max(1.0, 0.5 * std::min(picture_.width, picture_.height - titleBand) - margin);
    picture_.centreX = 0.5 * picture_.width;
    picture_.centreY = titleBand + 0.5 * (picture_.height - titleBand);

    // One pre-order serves the depths and the colours.
    std::vector<int> order = h_.preOrder();
    depths_.assign(h_.nodes.size(), 0);
    for (int i : order)
      if (h_.nodes[i].parent >= 0)
        depths_[i] = depths_[h_.nodes[i].parent] + 1;
    const int maxDepth = *std::max_element(depths_.begin(), depths_.end());
    picture_.levelsInTree = maxDepth + 1;
    const Rings rings = ringsOf(tree_, depths_, maxDepth);
    deepest_ = options_.fitDepth ? deepestDrawnDepth(rings, availableRadius, options_.minRingPixels)
                                 : maxDepth;
    picture_.levelsDrawn = deepest_ + 1;
    picture_.scale = availableRadius / rings.outer[deepest_];
    picture_.radius = availableRadius;
    ringInner_.resize(rings.inner.size());
    ringOuter_.resize(rings.outer.size());
    for (std::size_t d = 0; d < rings.outer.size(); ++d) {
      ringInner_[d] = rings.inner[d] * picture_.scale;
      ringOuter_[d] = rings.outer[d] * picture_.scale;
    }

    ColourRule rule;
    rule.palette = options_.palette;
    rule.by = options_.colourBy;
    rule.theme = picture_.theme;
    // Without the layout's sums every size reads 0 (see size()), the colours' too.
    fills_ = tree_.subtreeSizes.size() == h_.nodes.size()
                 ? nodeColours(h_, rule, order, tree_.subtreeSizes)
                 : nodeColours(h_, rule, order, std::vector<double>(h_.nodes.size(), 0.0));
    // The pre-order and the colouring's scratch are done with; their pages go back to the
    // system before the sectors and the spans take new ones.
    order = std::vector<int>();
    giveBackFreePages(h_.nodes.size());
    total_ = size(0);
    picture_.tooltips.wholeSize = total_;
    picture_.tooltips.unit = options_.unit;
    spans_ = spansOf(tree_, std::move(depths_), deepest_, options_.labels);
    // The graph's large blocks go back to the system as they are freed, before the sectors
    // take their room.
    if (freed_ != nullptr)
      freeGraph(*freed_);
    reserveSectors(spans_.of.size());
    walk();
    spans_ = Spans();
    placeCentre();
    return std::move(picture_);
  }

private:
  double size(int i) const {
    return i < static_cast<int>(tree_.subtreeSizes.size()) ? tree_.subtreeSizes[i] : 0;
  }

  // The title band's height (0 without a title).
  double placeTitle() {
    const std::string title = drawableText(options_.title.value_or(std::string(h_.nodes[0].name)));
    if (title.empty())
      return 0;
    const double fontSize = std::clamp(picture_.width / 45.0, 12.0, 22.0);
    const double room = picture_.width - 2 * fontSize;
    std::string text = title;
    bool shortened = false;
    if (textWidth(text, fontSize, true) > room) {
      std::size_t count = textLength(title);
      while (count > 1 && textWidth(shortenedText(title, count), fontSize, true) > room)
        --count;
      text = shortenedText(title, count);
      shortened = true;
    }
    PictureText &t = picture_.title;
    t.text = text;
    t.shortened = shortened;
    t.fontSize = fontSize;
    t.bold = true;
    t.width = textWidth(text, fontSize, true);
    t.colour = picture_.theme.text;
    t.x = 0.5 * picture_.width;
    t.y = 1.1 * fontSize;
    return 2.2 * fontSize;
  }

  Tooltip tooltipOf(std::string_view name, double value, int parent) const {
    Tooltip tip;
    tip.name = name;
    tip.size = value;
    tip.parentSize = parent >= 0 ? size(parent) : 0;
    return tip;
  }

  void emit(const Item &item) {
    PictureSector s;
    s.node = item.node;
    s.parent = item.parent;
    s.depth = item.depth;
    s.items = item.items;
    s.innerRadius = item.depth == 0 ? 0 : ringInner_[item.depth];
    s.outerRadius = ringOuter_[item.depth];
    s.startAngle = item.arc.start;
    s.endAngle = item.arc.end;
    if (item.node >= 0) {
      s.fill = fills_[item.node];
      s.tooltip = tooltipOf(h_.nodes[item.node].name, size(item.node), item.parent);
    } else {
      // A run is drawn in its members' colour, a little faded, so it reads as a group.
      s.fill = mixColours(fills_[item.firstMember], picture_.theme.background, 0.35);
      picture_.runNames.push_back(
          std::make_unique<const std::string>(groupedNumber(item.items) + " items"));
      s.tooltip = tooltipOf(*picture_.runNames.back(), item.size, item.parent);
      ++picture_.mergedRuns;
      picture_.mergedItems += item.items;
    }
    // A separator eats its width from both sides of a sector.
    s.separated = (s.endAngle - s.startAngle) * s.outerRadius >= 3 * picture_.separatorWidth;
    picture_.sectors.push_back(std::move(s));
    if (item.depth > 0 && options_.labels)
      label(picture_.sectors.size() - 1);
  }

  void label(std::size_t index) {
    const PictureSector &s = picture_.sectors[index];
    // Nothing fits across less than the smallest font.
    if ((s.endAngle - s.startAngle) * s.outerRadius < options_.minFontSize ||
        s.outerRadius - s.innerRadius < options_.minFontSize)
      return;
    // The plug-in runs a label along the radius when its sector is narrower than half the
    // ring's thickness (a four-point path); that is the form tried first. A merged run is
    // labelled with its count, in the form the same rule gives.
    const bool radial = s.node >= 0
                            ? spans_.radialLabel(s.node)
                            : (s.endAngle - s.startAngle) * 0.5 * (s.innerRadius + s.outerRadius) <
                                  0.5 * (s.outerRadius - s.innerRadius);
    const LabelForm preferred = radial ? LabelForm::Radial : LabelForm::Arc;
    const SectorRoom room{s.innerRadius, s.outerRadius, s.startAngle, s.endAngle};
    const std::string name = drawableText(s.node >= 0 ? h_.nodes[s.node].name : s.tooltip.name);
    const FittedLabel fitted = fitLabel(name, room, preferred, limits_);
    // A shortened count would read as another number.
    if (fitted.fontSize <= 0 || (s.node < 0 && fitted.shortened))
      return;
    PictureText t;
    t.text = fitted.text;
    t.shortened = fitted.shortened;
    t.fontSize = fitted.fontSize;
    t.width = fitted.width;
    t.rotation = fitted.rotation;
    t.x = picture_.centreX + fitted.centreRadius * std::cos(fitted.angle);
    t.y = picture_.centreY - fitted.centreRadius * std::sin(fitted.angle);
    t.colour = textColourOn(s.fill);
    t.sector = static_cast<int>(index);
    picture_.labels.push_back(std::move(t));
  }

  // The children of `parent` as items, runs of thin ones folded together.
  void childItems(int parent, int depth, std::vector<Item> &items) const {
    items.clear();
    const double outer = ringOuter_[depth];
    Item run;
    const auto closeRun = [&] {
      if (run.firstMember < 0)
        return;
      if (run.items == 1) // a lone thin child is drawn as itself, without its subtree
        run.node = run.firstMember;
      items.push_back(run);
      run = Item();
    };
    for (int child : h_.nodes[parent].children) {
      const Arc arc = spans_[child].arc();
      if (!arc.valid)
        continue;
      const bool thin =
          !options_.allSectors && (arc.end - arc.start) * outer < options_.thinArcPixels;
      if (!thin) {
        closeRun();
        Item item;
        item.node = child;
        item.parent = parent;
        item.depth = depth;
        item.arc = arc;
        items.push_back(item);
        continue;
      }
      if (run.firstMember < 0) {
        run.parent = parent;
        run.depth = depth;
        run.arc = arc;
        run.firstMember = child;
        run.items = 0;
      }
      run.arc.end = arc.end;
      ++run.items;
      run.size += size(child);
    }
    closeRun();
  }

  // Room for every sector at once: at most one per node down to the deepest drawn ring (there
  // are `drawable`). A vector grown step by step would hold its old and its new copy at the
  // moment it grows, and the picture's sectors are among the largest blocks the command holds.
  void reserveSectors(std::size_t drawable) {
    picture_.sectors.reserve(drawable);
    readyPages(picture_.sectors.data(), picture_.sectors.capacity() * sizeof(PictureSector));
  }

  void walk() {
    Item root;
    root.node = 0;
    root.arc.start = -PI / 2;
    root.arc.end = 3 * PI / 2;
    std::vector<Item> stack{root}, children;
    while (!stack.empty()) {
      const Item item = stack.back();
      stack.pop_back();
      emit(item);
      // A run, a lone thin child and the deepest drawn ring keep their subtrees to themselves.
      const bool expand = item.node >= 0 && item.depth < deepest_ &&
                          (item.depth == 0 || item.items == 1) && !isLoneThin(item);
      if (!expand)
        continue;
      childItems(item.node, item.depth + 1, children);
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }

  bool isLoneThin(const Item &item) const {
    return item.depth > 0 && !options_.allSectors &&
           (item.arc.end - item.arc.start) * ringOuter_[item.depth] < options_.thinArcPixels;
  }

  // The root's name and total in the middle disc.
  void placeCentre() {
    const double radius = ringOuter_[0] - 2 * limits_.padding;
    if (radius <= 0)
      return;
    const std::string name = drawableText(h_.nodes[0].name);
    const std::string total = formatSize(total_, options_.unit);
    const Rgb ink = textColourOn(picture_.sectors.front().fill);
    const double minSize = options_.minFontSize;
    const auto fits = [radius](double width, double height) {
      return 0.25 * (width * width + height * height) <= radius * radius;
    };
    const auto totalSizeFor = [minSize](double nameSize) {
      return std::max(minSize, 0.75 * nameSize);
    };
    const auto blockHeight = [](double nameSize, double totalSize) {
      return TEXT_BOX_HEIGHT * (nameSize + totalSize) + 0.2 * totalSize;
    };
    std::string shown = name;
    double nameSize = 0;
    for (double s = std::min(28.0, std::max(minSize, radius / 2.5)); s >= minSize; s -= 0.5) {
      const double t = totalSizeFor(s);
      if (fits(std::max(textWidth(name, s, true), textWidth(total, t)), blockHeight(s, t))) {
        nameSize = s;
        break;
      }
    }
    bool shortened = false;
    if (nameSize == 0) {
      // The total at the smallest size, and as much of the name as fits beside it.
      const double t = totalSizeFor(minSize), height = blockHeight(minSize, t);
      if (!fits(textWidth(total, t), height))
        return;
      std::size_t count = textLength(name);
      while (count >= 3 && !fits(textWidth(shortenedText(name, count), minSize, true), height))
        --count;
      if (count < 3)
        return;
      shown = shortenedText(name, count);
      shortened = true;
      nameSize = minSize;
    }
    const double totalSize = totalSizeFor(nameSize);
    const double height = blockHeight(nameSize, totalSize);
    PictureText top;
    top.text = shown;
    top.shortened = shortened;
    top.fontSize = nameSize;
    top.bold = true;
    top.width = textWidth(shown, nameSize, true);
    top.colour = ink;
    top.x = picture_.centreX;
    top.y = picture_.centreY - 0.5 * height + 0.5 * TEXT_BOX_HEIGHT * nameSize;
    top.sector = 0;
    PictureText bottom;
    bottom.text = total;
    bottom.fontSize = totalSize;
    bottom.width = textWidth(total, totalSize);
    bottom.colour = ink;
    bottom.x = picture_.centreX;
    bottom.y = picture_.centreY + 0.5 * height - 0.5 * TEXT_BOX_HEIGHT * totalSize;
    bottom.sector = 0;
    picture_.centre = {top, bottom};
  }

  const LaidOutTree &tree_;
  const CompactHierarchy &h_;
  const PictureOptions &options_;
  LaidOutTree *const freed_; // the tree whose graph goes once it is read, or null
  LabelLimits limits_;
  Picture picture_;
  std::vector<int> depths_;
  std::vector<double> ringInner_, ringOuter_; // pixels per depth
  std::vector<Rgb> fills_;
  Spans spans_; // while walking
  int deepest_ = 0;
  double total_ = 0;
};

} // namespace

Picture buildPicture(const LaidOutTree &tree, const PictureOptions &options) {
  return Builder(tree, options).build();
}

Picture buildPictureFreeingGraph(LaidOutTree &tree, const PictureOptions &options) {
  return Builder(tree, options, &tree).build();
}

} // namespace sunburst_cli
