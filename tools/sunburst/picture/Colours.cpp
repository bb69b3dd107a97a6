// Palettes, themes and the node colouring rule.
#include "picture/Colours.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sunburst_cli {

namespace {

constexpr Rgb rgb(unsigned value) {
  return Rgb{static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
             static_cast<unsigned char>(value)};
}

const Rgb WHITE{255, 255, 255};

// How much a ring fades towards white per ring outwards, and the most it fades.
constexpr double FADE_PER_RING = 0.13;
constexpr double MOST_FADE = 0.62;

double linear(unsigned char channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::uint64_t stableHash(std::string_view text) {
  std::uint64_t hash = 1469598103934665603ull; // FNV-1a: the same in every build and run
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The palette slot of branch k of n: in turn, except that a last branch that would get the
// first branch's colour (its neighbour around the circle) takes the second one.
std::size_t slotOf(std::size_t k, std::size_t n, std::size_t colours) {
  if (n > 1 && k == n - 1 && k % colours == 0)
    return 1 % colours;
  return k % colours;
}

// The share of its parent above which one child is the parent's whole story: the chain of such
// children (and of only children) from the root stays neutral, and hues start below it.
constexpr double DOMINANT_SHARE = 0.9;

// The chain from the root through only and dominant children; it ends at the first node that
// really branches, or at the leaf of a tree that never does.
std::vector<int> dominantChain(const CompactHierarchy &tree, const std::vector<double> &sizes) {
  std::vector<int> chain{0};
  while (true) {
    const auto &children = tree.nodes[chain.back()].children;
    if (children.empty())
      break;
    int largest = children[0];
    for (int c : children)
      if (sizes[c] > sizes[largest])
        largest = c;
    const double whole = sizes[chain.back()];
    if (children.size() > 1 && !(whole > 0 && sizes[largest] >= DOMINANT_SHARE * whole))
      break;
    chain.push_back(largest);
  }
  return chain;
}

} // namespace

std::string hexColour(Rgb colour) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "#";
  for (unsigned char v : {colour.r, colour.g, colour.b}) {
    text.push_back(digits[v >> 4]);
    text.push_back(digits[v & 15]);
  }
  return text;
}

Rgb mixColours(Rgb from, Rgb to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Half away from zero, as lround rounds; the channel is never negative, and the difference
  // from its whole part is exact.
  const auto channel = [t](unsigned char a, unsigned char b) {
    const double mixed = a + (b - a) * t;
    const int whole = static_cast<int>(mixed);
    return static_cast<unsigned char>(mixed - whole >= 0.5 ? whole + 1 : whole);
  };
  return Rgb{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

double luminance(Rgb colour) {
  return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

double contrastRatio(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const std::vector<Palette> &palettes() {
  // Each list is ordered so that neighbours differ in hue and never pair red with green.
  static const std::vector<Palette> all = {
      {"default",
       "ten clear hues",
       {rgb(0x3f7fcf), rgb(0xf08a24), rgb(0x2aa198), rgb(0xd6537a), rgb(0xd8b32b), rgb(0x8a63c9),
        rgb(0x5aa64b), rgb(0x9c7a54), rgb(0x53a9de), rgb(0xc8553d)}},
      {"colorblind",
       "seven hues told apart with any colour vision (Okabe and Ito)",
       {rgb(0x0072b2), rgb(0xe69f00), rgb(0x009e73), rgb(0xcc79a7), rgb(0x56b4e9), rgb(0xd55e00),
        rgb(0xf0e442)}},
      {"warm",
       "reds, oranges and yellows, as profile pictures use",
       {rgb(0xe0552d), rgb(0xf2b134), rgb(0xc8362f), rgb(0xf08c2e), rgb(0xd9c03a), rgb(0xb84a3a),
        rgb(0xe87a3c), rgb(0xcf9a2a)}},
      {"pastel",
       "soft hues for large prints",
       {rgb(0x8fb8e8), rgb(0xf6c08f), rgb(0x9ad5c8), rgb(0xeaa4bd), rgb(0xe6d590), rgb(0xbda6e0),
        rgb(0xa9d39b), rgb(0xd3b99c)}},
  };
  return all;
}

const Palette *findPalette(const std::string &name) {
  for (const Palette &p : palettes())
    if (p.name == name)
      return &p;
  return nullptr;
}

std::string paletteNames() {
  std::string names;
  for (const Palette &p : palettes())
    names += (names.empty() ? "" : ", ") + p.name;
  return names;
}

Theme themeFor(bool dark) {
  Theme theme;
  theme.dark = dark;
  if (dark) {
    theme.background = rgb(0x17191d);
    theme.text = rgb(0xeeeeee);
    theme.secondaryText = rgb(0xb4b4b4);
    theme.neutralFill = rgb(0x464a52);
  } else {
    theme.background = WHITE;
    theme.text = rgb(0x202020);
    theme.secondaryText = rgb(0x555555);
    theme.neutralFill = rgb(0xdcdcdc);
  }
  return theme;
}

bool parseColourBy(const std::string &text, ColourBy &by) {
  if (text == "branch")
    by = ColourBy::Branch;
  else if (text == "name")
    by = ColourBy::Name;
  else
    return false;
  return true;
}

std::vector<Rgb> nodeColours(const Hierarchy &tree, const ColourRule &rule) {
  if (tree.nodes.empty())
    return {};
  const std::vector<int> order = tree.preOrder();
  return nodeColours(CompactHierarchy(tree), rule, order, tree.subtreeSizes(order));
}

std::vector<Rgb> nodeColours(const CompactHierarchy &tree, const ColourRule &rule,
                             const std::vector<int> &order, const std::vector<double> &sizes) {
  const Palette &palette = rule.palette != nullptr ? *rule.palette : palettes().front();
  const std::size_t count = palette.colours.size();
  std::vector<Rgb> fill(tree.nodes.size(), rule.theme.neutralFill);
  if (tree.nodes.empty())
    return fill;
  if (rule.by == ColourBy::Name) {
    // The root is the centre disc that carries the total; it stays neutral.
    for (int i : order) {
      if (i == 0)
        continue;
      const std::uint64_t hash = stableHash(tree.nodes[i].name);
      const Rgb base = palette.colours[hash % count];
      const int shade = static_cast<int>((hash >> 32) % 7) - 3; // -3 .. 3
      fill[i] = shade >= 0 ? mixColours(base, WHITE, 0.07 * shade)
                           : mixColours(base, Rgb{0, 0, 0}, -0.05 * shade);
    }
    return fill;
  }

  // Walk down the chain of only and dominant children; every branch off it has its own hue:
  // first the small siblings along the chain, then the children where it ends.
  const std::vector<int> chain = dominantChain(tree, sizes);
  std::vector<int> heads;
  for (std::size_t k = 0; k + 1 < chain.size(); ++k)
    for (int c : tree.nodes[chain[k]].children)
      if (c != chain[k + 1])
        heads.push_back(c);
  for (int c : tree.nodes[chain.back()].children)
    heads.push_back(c);
  std::vector<int> ring(tree.nodes.size(), 0); // rings below the branch's first node
  std::vector<Rgb> hue(tree.nodes.size());
  std::vector<char> hasHue(tree.nodes.size(), 0);
  if (heads.empty() && chain.size() > 1) {
    // A tree without any branching: one hue down the chain below the root.
    hue[chain[1]] = palette.colours[0];
    hasHue[chain[1]] = 1;
  }
  for (std::size_t k = 0; k < heads.size(); ++k) {
    hue[heads[k]] = palette.colours[slotOf(k, heads.size(), count)];
    hasHue[heads[k]] = 1;
  }
  for (int i : order) {
    const int parent = tree.nodes[i].parent;
    if (!hasHue[i] && parent >= 0 && hasHue[parent]) {
      hue[i] = hue[parent];
      ring[i] = ring[parent] + 1;
      hasHue[i] = 1;
    }
    if (hasHue[i])
      fill[i] = mixColours(hue[i], WHITE, std::min(FADE_PER_RING * ring[i], MOST_FADE));
  }
  return fill;
}

Rgb textColourOn(Rgb fill) {
  const Rgb darkText{26, 26, 26}, lightText{255, 255, 255};
  return contrastRatio(fill, darkText) >= contrastRatio(fill, lightText) ? darkText : lightText;
}

} // namespace sunburst_cli
