// The SVG picture of a laid-out tree. Layout y points up and SVG y points down, so every
// y coordinate is negated on the way out.
#include "write/SvgWriter.h"

#include "layout/LayoutDriver.h"
#include "picture/Colours.h"
#include "write/OrderedBlocks.h"
#include "write/TextOutput.h"
#include "write/XmlText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sunburst_cli {

namespace {

// Half the side of the square that holds every outline point, plus the margin. Every node's
// position and size are the centre and extents of its outline's bounding box, so they give
// the same square as the points themselves without visiting every outline.
double pictureRadius(const LaidOutTree &tree, double margin) {
  double radius = 0;
  for (kel::node n : tree.nodeOf) {
    const kel::Coord &centre = tree.layout->nodeValue(n);
    const kel::Size &extent = tree.sizes->nodeValue(n);
    radius = std::max({radius, std::fabs(double(centre.x())) + 0.5 * extent.width(),
                       std::fabs(double(centre.y())) + 0.5 * extent.height()});
  }
  return radius + margin;
}

// Appends a point in SVG coordinates: "x,y" with y negated.
void point(std::string &out, const kel::Coord &p, int decimals) {
  appendNumber(out, p.x(), decimals);
  out += ',';
  appendNumber(out, -double(p.y()), decimals);
}

// Writes the d attribute of an outline. The outline is the inner arc followed by the outer
// arc, S points each; when the inner arc closes on itself (a full turn) the ring is written as
// two closed circles instead of one polygon joined along a radius, so that no seam shows.
void writeOutline(std::string &out, const std::vector<kel::Coord> &outline, int decimals) {
  const std::size_t half = outline.size() / 2;
  const bool fullTurn = outline.size() % 2 == 0 && half >= 3 &&
                        std::hypot(double(outline[0].x()) - outline[half - 1].x(),
                                   double(outline[0].y()) - outline[half - 1].y()) < 1e-3;
  const auto polyline = [&](std::size_t from, std::size_t to) {
    out += 'M';
    point(out, outline[from], decimals);
    if (to > from + 1)
      out += 'L';
    for (std::size_t k = from + 1; k < to; ++k) {
      if (k > from + 1)
        out += ' ';
      point(out, outline[k], decimals);
    }
    out += 'Z';
  };
  if (fullTurn) {
    // The two circles run in opposite directions, so the default fill rule leaves the hole.
    polyline(0, half - 1);
    polyline(half, outline.size() - 1);
  } else {
    polyline(0, outline.size());
  }
}

// The label of one node, or nothing when it would not fit: appends its path to `defs` and its
// text element to `texts`.
void addLabel(const std::string &name, int index, const std::vector<kel::Coord> &path,
              const std::vector<double> &sizes, const SvgOptions &options, std::string &defs,
              std::string &texts) {
  if (name.empty() || path.size() < 2 || sizes.empty())
    return;
  const double fontSize = *std::min_element(sizes.begin(), sizes.end()) * options.fontScale;
  if (!(fontSize >= options.minFontSize))
    return;
  double length = 0;
  for (std::size_t k = 1; k < path.size(); ++k)
    length +=
        std::hypot(double(path[k].x()) - path[k - 1].x(), double(path[k].y()) - path[k - 1].y());
  if (options.characterWidth * fontSize * characterCount(name) > length)
    return;

  // Text runs along the path's direction; a path running leftwards would put it upside down.
  const bool reversed = path.back().x() < path.front().x();
  const std::string id = "l" + std::to_string(index);
  defs += "<path id=\"" + id + "\" d=\"";
  for (std::size_t k = 0; k < path.size(); ++k) {
    const kel::Coord &p = reversed ? path[path.size() - 1 - k] : path[k];
    defs += k == 0 ? "M" : (k == 1 ? "L" : " ");
    point(defs, p, options.decimals);
  }
  defs += "\"/>\n";
  texts += "<text font-size=\"" + formatNumber(fontSize, options.decimals) +
           "\"><textPath href=\"#" + id + "\" startOffset=\"50%\">";
  appendXmlEscaped(texts, name);
  texts += "</textPath></text>\n";
}

// What colours and titles need besides the node itself, computed once per picture.
struct SectorStyle {
  std::vector<Rgb> fill; // per hierarchy index
  double total;          // the root's subtree size
};

// The text of a block of nodes: their sector paths, label paths and label texts.
struct SvgBlock {
  std::string sectors, defs, texts;
};

// Appends node i's sector (outline, fill and hover title) and, when it fits, its label.
void writeSector(const LaidOutTree &tree, int i, const SectorStyle &style,
                 const SvgOptions &options, SvgBlock &block) {
  const Hierarchy &h = tree.hierarchy;
  const kel::node n = tree.nodeOf[i];
  const auto &outline = tree.polygons->nodeValue(n);
  if (outline.empty())
    return;
  std::string &out = block.sectors;
  out += "<path d=\"";
  writeOutline(out, outline, options.decimals);
  const Rgb colour = style.fill[i];
  out += "\" fill=\"";
  out += hexColour(colour);
  out += "\"><title>";
  appendXmlEscaped(out, h.nodes[i].name);
  const double size = i < int(tree.subtreeSizes.size()) ? tree.subtreeSizes[i] : 0;
  out += '\n';
  appendNumber(out, size, 3);
  if (style.total > 0) {
    out += " (";
    appendNumber(out, 100 * size / style.total, 1);
    out += "%)";
  }
  out += "</title></path>\n";
  if (options.labels)
    addLabel(h.nodes[i].name, i, tree.labelPaths->nodeValue(n), tree.labelSizes->nodeValue(n),
             options, block.defs, block.texts);
}

} // namespace

bool writeSvg(const LaidOutTree &tree, const SvgOptions &options, OutputFile &file,
              std::string &error) {
  const Hierarchy &h = tree.hierarchy;
  if (h.nodes.empty() || tree.polygons == nullptr || tree.labelPaths == nullptr ||
      tree.labelSizes == nullptr || tree.layout == nullptr || tree.sizes == nullptr ||
      tree.nodeOf.size() != h.nodes.size()) {
    error = "cannot write " + file.shownName() + ": the tree has not been laid out";
    return false;
  }
  {
    TextOutput out(file);
    const double radius = pictureRadius(tree, options.margin);
    const int decimals = options.decimals;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"";
    out.number(-radius, decimals);
    out << ' ';
    out.number(-radius, decimals);
    out << ' ';
    out.number(2 * radius, decimals);
    out << ' ';
    out.number(2 * radius, decimals);
    out << "\" font-family=\"sans-serif\">\n<rect x=\"";
    out.number(-radius, decimals);
    out << "\" y=\"";
    out.number(-radius, decimals);
    out << "\" width=\"";
    out.number(2 * radius, decimals);
    out << "\" height=\"";
    out.number(2 * radius, decimals);
    out << "\" fill=\"#ffffff\"/>\n";

    // The separating stroke scales with the picture so that it stays thin at any size.
    out << "<g stroke=\"#ffffff\" stroke-width=\"";
    out.number(std::max(radius * 0.002, 0.01), 3);
    out << "\" stroke-linejoin=\"round\">\n";
    const SectorStyle style{nodeColours(h, ColourRule()),
                            tree.subtreeSizes.empty() ? 0 : tree.subtreeSizes[0]};
    // Sectors are formatted on every core in blocks and written in hierarchy order; the
    // labels of all blocks follow the sectors so that text is drawn on top.
    std::string defs, texts;
    formatInBlocks<SvgBlock>(
        h.nodes.size(), 2048,
        [&](SvgBlock &block, std::size_t begin, std::size_t end) {
          block.sectors.clear();
          block.defs.clear();
          block.texts.clear();
          for (std::size_t i = begin; i < end; ++i)
            writeSector(tree, static_cast<int>(i), style, options, block);
        },
        [&](const SvgBlock &block) {
          out << block.sectors;
          defs += block.defs;
          texts += block.texts;
        });
    out << "</g>\n";
    if (!texts.empty()) {
      out << "<defs>\n" << defs << "</defs>\n";
      out << "<g fill=\"#1a1a1a\" text-anchor=\"middle\" dominant-baseline=\"central\">\n"
          << texts << "</g>\n";
    }
    out << "</svg>\n";
  }
  return true;
}

} // namespace sunburst_cli
