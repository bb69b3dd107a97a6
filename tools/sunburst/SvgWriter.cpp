// The SVG picture of a laid-out tree. Layout y points up and SVG y points down, so every
// y coordinate is negated on the way out.
#include "SvgWriter.h"

#include "AtomicFile.h"
#include "LayoutDriver.h"
#include "SectorColours.h"
#include "TextOutput.h"
#include "XmlText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sunburst_cli {

namespace {

// Top-level branch of every node (its ancestor among the root's children; -1 for the root),
// indexed like the hierarchy.
std::vector<int> branchesOf(const Hierarchy &h) {
  std::vector<int> branch(h.nodes.size(), -1);
  const auto &top = h.nodes[0].children;
  for (std::size_t k = 0; k < top.size(); ++k)
    branch[top[k]] = static_cast<int>(k);
  for (int i : h.preOrder()) {
    const int parent = h.nodes[i].parent;
    if (parent > 0)
      branch[i] = branch[parent];
  }
  return branch;
}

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

// Writes a point in SVG coordinates: "x,y" with y negated.
void point(TextOutput &out, const kel::Coord &p, int decimals) {
  out.number(p.x(), decimals);
  out << ',';
  out.number(-double(p.y()), decimals);
}

// Writes the d attribute of an outline. The outline is the inner arc followed by the outer
// arc, S points each; when the inner arc closes on itself (a full turn) the ring is written as
// two closed circles instead of one polygon joined along a radius, so that no seam shows.
void writeOutline(TextOutput &out, const std::vector<kel::Coord> &outline, int decimals) {
  const std::size_t half = outline.size() / 2;
  const bool fullTurn = outline.size() % 2 == 0 && half >= 3 &&
                        std::hypot(double(outline[0].x()) - outline[half - 1].x(),
                                   double(outline[0].y()) - outline[half - 1].y()) < 1e-3;
  const auto polyline = [&](std::size_t from, std::size_t to) {
    out << 'M';
    point(out, outline[from], decimals);
    if (to > from + 1)
      out << 'L';
    for (std::size_t k = from + 1; k < to; ++k) {
      if (k > from + 1)
        out << ' ';
      point(out, outline[k], decimals);
    }
    out << 'Z';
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
    defs += formatNumber(p.x(), options.decimals);
    defs += ',';
    defs += formatNumber(-double(p.y()), options.decimals);
  }
  defs += "\"/>\n";
  texts += "<text font-size=\"" + formatNumber(fontSize, options.decimals) +
           "\"><textPath href=\"#" + id + "\" startOffset=\"50%\">";
  appendXmlEscaped(texts, name);
  texts += "</textPath></text>\n";
}

} // namespace

bool writeSvg(const LaidOutTree &tree, const SvgOptions &options, const std::string &path,
              std::string &error) {
  const Hierarchy &h = tree.hierarchy;
  if (h.nodes.empty() || tree.polygons == nullptr || tree.labelPaths == nullptr ||
      tree.labelSizes == nullptr || tree.layout == nullptr || tree.sizes == nullptr ||
      tree.nodeOf.size() != h.nodes.size()) {
    error = "cannot write " + path + ": the tree has not been laid out";
    return false;
  }
  AtomicFile file(path);
  if (!file.open(error))
    return false;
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
    const std::vector<int> branch = branchesOf(h);
    const std::vector<int> depth = h.depths();
    const int branchCount = static_cast<int>(h.nodes[0].children.size());
    const double total = tree.subtreeSizes.empty() ? 0 : tree.subtreeSizes[0];
    std::string defs, texts, title;
    for (int i = 0; i < h.size(); ++i) {
      const kel::node n = tree.nodeOf[i];
      const auto &outline = tree.polygons->nodeValue(n);
      if (outline.empty())
        continue;
      out << "<path d=\"";
      writeOutline(out, outline, decimals);
      const Rgb colour =
          branch[i] < 0 ? ROOT_COLOUR : sectorColour(branch[i], branchCount, depth[i]);
      out << "\" fill=\"" << hexColour(colour) << "\"><title>";
      title.clear();
      appendXmlEscaped(title, h.pathOf(i));
      const double size = i < int(tree.subtreeSizes.size()) ? tree.subtreeSizes[i] : 0;
      title += "\n";
      title += formatNumber(size, 3);
      if (total > 0)
        title += " (" + formatNumber(100 * size / total, 1) + "%)";
      out << title << "</title></path>\n";
      if (options.labels)
        addLabel(h.nodes[i].name, i, tree.labelPaths->nodeValue(n), tree.labelSizes->nodeValue(n),
                 options, defs, texts);
    }
    out << "</g>\n";
    if (!texts.empty()) {
      out << "<defs>\n" << defs << "</defs>\n";
      out << "<g fill=\"#1a1a1a\" text-anchor=\"middle\" dominant-baseline=\"central\">\n"
          << texts << "</g>\n";
    }
    out << "</svg>\n";
  }
  return file.commit(error);
}

} // namespace sunburst_cli
