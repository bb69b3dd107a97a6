// Colours of the sunburst picture: the named palettes, the light and dark themes, and the rule
// that gives every node its fill (hue by branch or by name, lighter further out).
#pragma once

#include "tree/CompactHierarchy.h"

#include <string>
#include <vector>

namespace sunburst_cli {

// An sRGB colour, 8 bits per channel.
struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb &o) const { return !(*this == o); }
};

// "#rrggbb".
std::string hexColour(Rgb colour);
// The colour a fraction `t` (clamped to [0, 1]) of the way from `from` to `to`, per channel.
Rgb mixColours(Rgb from, Rgb to, double t);
// Relative luminance in [0, 1] (linear-light, Rec. 709 weights).
double luminance(Rgb colour);
// Contrast ratio between two colours, from 1 (equal) to 21 (black on white).
double contrastRatio(Rgb a, Rgb b);

// A named list of base colours, one per branch in turn.
struct Palette {
  std::string name;
  std::string description;
  std::vector<Rgb> colours; // at least three, neighbours far apart
};

// Every palette, the default first.
const std::vector<Palette> &palettes();
// The palette called `name`; null when there is none.
const Palette *findPalette(const std::string &name);
// The palette names joined by ", " (for help and error texts).
std::string paletteNames();

// The frame's colours.
struct Theme {
  bool dark = false;
  Rgb background;    // behind everything; also the thin lines between sectors
  Rgb text;          // title and centre text
  Rgb secondaryText; // the centre's total
  Rgb neutralFill;   // the root, and the single-child chain above the first branching
};

// The light theme (the default) or the dark one.
Theme themeFor(bool dark);

// What decides a sector's hue.
enum class ColourBy {
  Branch, // the branch under the first node that has several children
  Name    // the node's name alone: equal names get equal colours in every picture
};

// Parses "branch" or "name"; false for any other text.
bool parseColourBy(const std::string &text, ColourBy &by);

// How nodes are coloured.
struct ColourRule {
  const Palette *palette = nullptr; // null: the default palette
  ColourBy by = ColourBy::Branch;
  Theme theme = themeFor(false);
};

// The fill of every node of `tree`, indexed like tree.nodes.
// By branch: the root and the chain of only children, and of children holding 90% or more of
// their parent, get the neutral fill; the branches off that chain (the children where it ends,
// and small siblings along it) take the palette's colours in order (never two equal
// neighbours among the children where it ends, also around the circle) and their subtrees keep
// that hue, fading towards white by a step per ring outwards.
// By name: a stable hash of the name picks the palette colour and a small shade (the root
// keeps the neutral fill).
std::vector<Rgb> nodeColours(const Hierarchy &tree, const ColourRule &rule);
// The same, given the tree's preOrder() and its subtree sizes (indexed like tree.nodes)
// already at hand.
std::vector<Rgb> nodeColours(const CompactHierarchy &tree, const ColourRule &rule,
                             const std::vector<int> &preOrder,
                             const std::vector<double> &subtreeSizes);

// The text colour that reads best on `fill`: near-black or near-white.
Rgb textColourOn(Rgb fill);

} // namespace sunburst_cli
