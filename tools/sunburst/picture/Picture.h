// The picture of a laid-out tree as plain data, built once at the output's size in pixels and
// drawn by every format's writer (SVG, PNG and PDF, the page): ring sectors with their fills
// and tooltips, fitted labels, the centre text and the frame. Writers decide nothing about
// what is shown; they only translate this into their format. The tooltips name the nodes with
// the names the laid-out tree holds, which therefore outlives the picture.
#pragma once

#include "picture/Colours.h"
#include "picture/Numbers.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sunburst_cli {

// What every tooltip of a picture shares: the whole tree's size and what sizes count.
struct TooltipScale {
  double wholeSize = 0; // the root's subtree size
  SizeUnit unit = SizeUnit::Plain;
};

// What a sector's tooltip says: a name and the figures its lines are formed from, with the
// picture's TooltipScale. A merged run says how many items it stands for instead of a single
// name. The text is formed when a writer asks for it, so formats without tooltips never pay
// for it.
struct Tooltip {
  // The node's name, as the laid-out tree holds it, or "N items" for a merged run, as the
  // picture holds it (Picture::runNames): neither is copied for every sector.
  std::string_view name;
  double size = 0;       // its subtree size
  double parentSize = 0; // the parent's subtree size; 0 (no share of parent) for the root
  // formatSize of the size.
  std::string sizeText(SizeUnit unit) const;
  // The lines below the name, each after a '\n': the size and "12.5% of parent, 3.1% of all"
  // (left out when there is no share of the parent). Digits, separators, units and '%' only.
  void appendFigures(std::string &out, const TooltipScale &scale) const;
  // The name and the figures' lines joined by '\n'.
  std::string text(const TooltipScale &scale) const;
};

// One ring sector. Angles are the layout's: radians counter-clockwise from +x, y up; a writer
// puts the point (radius, angle) at (centreX + radius cos angle, centreY - radius sin angle).
struct PictureSector {
  int node = -1;   // hierarchy index; -1 for a merged run of thin siblings
  int parent = -1; // hierarchy index of the parent (the run's common parent); -1: root
  int depth = 0;   // ring number, root 0
  int items = 1;   // nodes this sector stands for (more than one only for a merged run)
  double innerRadius = 0, outerRadius = 0; // pixels; innerRadius 0 draws a disc
  double startAngle = 0, endAngle = 0;     // endAngle > startAngle
  Rgb fill;
  // Whether the separator line is drawn round it; not for sectors so narrow that the line
  // would hide them.
  bool separated = true;
  Tooltip tooltip;
  // Whether the sector is a whole ring (drawn as two circles, without a seam).
  bool fullTurn() const { return endAngle - startAngle >= 6.283185307179586 - 1e-9; }
};

// One line of text. (x, y) is the centre of the text's box in pixels (y down); the text is
// turned `rotation` degrees clockwise about it. Its baseline lies textBaselineOffset(fontSize)
// below the centre along the text's own vertical.
struct PictureText {
  std::string text;    // as drawn: possibly shortened, ending in "…"
  double x = 0, y = 0; // pixels
  double rotation = 0; // degrees, clockwise
  double fontSize = 0; // pixels
  double width = 0;    // estimated advance width in pixels (textWidth)
  bool bold = false;
  Rgb colour;
  int sector = -1;        // index in Picture::sectors; -1 for frame texts
  bool shortened = false; // the name did not fit whole
};

// The whole picture.
struct Picture {
  double width = 0, height = 0;    // pixels
  double centreX = 0, centreY = 0; // the sunburst's centre, pixels
  double radius = 0;               // outer radius of the outermost drawn ring, pixels
  double scale = 0;                // pixels per layout unit
  double separatorWidth = 1;       // pixels; the lines between sectors, in the background
  Theme theme;
  TooltipScale tooltips;              // what every sector's tooltip shares
  PictureText title;                  // empty text: no title
  std::vector<PictureSector> sectors; // in the tree's pre-order; no two overlap
  std::vector<PictureText> labels;    // at most one per sector, on top of the sectors
  std::vector<PictureText> centre;    // the root's name and total, in the middle
  int levelsDrawn = 0;                // rings drawn (root's included)
  int levelsInTree = 0;               // rings the laid-out tree has
  long long mergedRuns = 0;           // sectors that stand for a run of thin siblings
  long long mergedItems = 0;          // nodes those runs stand for
  // The names of the merged runs' tooltips, each where it was made for as long as the picture
  // lives, wherever the picture is moved (a picture is moved, never copied).
  std::vector<std::unique_ptr<const std::string>> runNames;
};

} // namespace sunburst_cli
