// Building the picture from the plug-in's results: which rings and sectors are drawn at the
// output's size, their colours and tooltips, and the labels that fit.
#pragma once

#include "picture/Picture.h"

#include <optional>
#include <string>

namespace sunburst_cli {

struct LaidOutTree;

// What shapes the picture; the defaults suit a screen.
struct PictureOptions {
  int width = 1000, height = 1000;  // pixels
  std::optional<std::string> title; // unset: the root's name; empty: no title
  bool dark = false;                // dark background and light text
  const Palette *palette = nullptr; // null: the default palette
  ColourBy colourBy = ColourBy::Branch;
  SizeUnit unit = SizeUnit::Plain; // what sizes count, for tooltips and the centre
  bool labels = true;              // false: no sector labels (the centre text stays)
  // Draw every sector, however thin, instead of merging runs of thin siblings.
  bool allSectors = false;
  // Leave out the rings that would be thinner than minRingPixels (false: draw every ring,
  // as when the tree was already cut at a chosen depth).
  bool fitDepth = true;
  double minRingPixels = 14;  // thinnest ring drawn when fitDepth holds (room for a label)
  double thinArcPixels = 0.5; // sectors whose outer arc is shorter than this are merged
  double minFontSize = 9;     // pixels; labels are shortened or left out below it
  double maxFontSize = 15;    // pixels
};

// Builds the picture of `tree` at the options' size. Its tooltips name the nodes with the tree's
// own names.
// Preconditions: `tree` was filled by a successful layOut; it outlives the picture and is neither
// changed nor moved meanwhile.
Picture buildPicture(const LaidOutTree &tree, const PictureOptions &options);

// The same picture, for a caller that reads nothing more from the tree's graph: the graph, and
// the plug-in's results in it, are freed once the picture has read them and before it takes
// most of its own memory, so that for a large tree the two are not held at once. The tree
// keeps its hierarchy and subtree sizes and no longer isLaidOut(). Same preconditions.
Picture buildPictureFreeingGraph(LaidOutTree &tree, const PictureOptions &options);

} // namespace sunburst_cli
