// Draws a laid-out tree as an SVG picture: one filled path per sector outline, one label per
// sector set along its label path where it fits, and a hover title with its name and size.
#pragma once

#include <string>

namespace sunburst_cli {

struct LaidOutTree;
class OutputFile;

/// How the picture is drawn; the defaults suit trees from a handful to a million nodes.
struct SvgOptions {
  /// Decimals written for every coordinate (layout units; a ring is 10 units thick).
  int decimals = 2;
  /// Whether labels are drawn at all.
  bool labels = true;
  /// Font size as a fraction of the smallest label size along the label path.
  double fontScale = 0.8;
  /// Labels whose font size would be smaller than this (layout units) are left out.
  double minFontSize = 1.5;
  /// Estimated width of one character as a fraction of the font size; a label whose estimated
  /// width exceeds the length of its path is left out.
  double characterWidth = 0.6;
  /// Empty space around the outermost ring, in layout units.
  double margin = 2.0;
};

/// Writes the picture of `tree` into `file`, an open output of an OutputSet (whose commit
/// reports write errors); false with a one-line reason when `tree` cannot be drawn.
/// Precondition: `tree` was filled by a successful layOut (every property present).
bool writeSvg(const LaidOutTree &tree, const SvgOptions &options, OutputFile &file,
              std::string &error);

} // namespace sunburst_cli
