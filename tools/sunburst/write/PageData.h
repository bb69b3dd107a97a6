// The compact form in which the interactive page carries a laid-out tree: every node's name,
// colour, size and place in the tree, with the angles and ring radii read from the plug-in's
// outlines, in a few bytes per node. The page's script (page/tree.js) decodes exactly this.
// Colours are numbers into a table that the page gets beside the tree.
//
// Layout, all integers unsigned LEB128 varints, all floats little-endian IEEE:
//   "SBP" 0x01                      magic and version
//   nodes, depths, names, colours   counts
//   float64 rootStart               the root's start angle in radians
//   namesBytes, then the names      the distinct names in UTF-8, separated by NUL
//   depths x (float32, float32)     inner and outer radius of each ring, layout units
//   nodes x record, in pre-order:   children, name, colour, span, size
// `span` is the node's angle in units of 2^-32 of a turn; the first child starts where its
// parent starts and every other child where its previous sibling ends, as in the layout.
// `size` is 2k for a whole number k below 2^52, otherwise 1 followed by a float64.
#pragma once

#include "picture/Colours.h"

#include <string>
#include <vector>

namespace sunburst_cli {

struct LaidOutTree;

// Angle units per turn in the encoded spans.
inline constexpr double PAGE_ANGLE_UNITS_PER_TURN = 4294967296.0;

// A tree in the page's form and the colours its nodes' colour numbers name.
struct PageTree {
  std::string bytes;
  std::vector<Rgb> colours; // distinct fills, in the order they are first met in pre-order
};

// Encodes `tree` with `fills` (one per hierarchy index) in the layout above.
// Precondition: `tree` was filled by a successful layOut.
PageTree encodePageTree(const LaidOutTree &tree, const std::vector<Rgb> &fills);

} // namespace sunburst_cli
