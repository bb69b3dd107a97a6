// The colour rule: hues start at the first branching, neighbours stay apart, shades lighten
// outwards, names keep their colour, and text stays readable on every fill.
#include "picture/Colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

using namespace sunburst_cli;

namespace {

int lightness(Rgb c) {
  // The sum of the largest and smallest channel runs from 0 for black to 510 for white, so the
  // values compared in the tests are on that scale.
  return std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b});
}

// root -> only -> hub -> `branches` children, each with a chain of `depth` more rings.
Hierarchy chainThenFan(int branches, int depth) {
  // Nodes are added parent first, which puts root, only and hub at indices 0, 1 and 2; the tests
  // below rely on those numbers.
  Hierarchy h;
  const int root = h.addNode("root", -1);
  const int only = h.addNode("only", root);
  const int hub = h.addNode("hub", only);
  for (int b = 0; b < branches; ++b) {
    // Only the last node of a branch carries a weight: with depth 0 that is the branch itself,
    // with depth 2 it is "d1", while the branch and "d0" get 0.
    int parent = h.addNode("b" + std::to_string(b), hub, depth == 0 ? 1 : 0);
    for (int d = 0; d < depth; ++d)
      parent = h.addNode("d" + std::to_string(d), parent, d + 1 == depth ? 1 : 0);
  }
  return h;
}

TEST(Colours, HuesStartAtTheFirstBranchingAndNeighboursDiffer) {
  for (const Palette &palette : palettes()) {
    for (int branches : {2, 3, 7, 8, 11, 21}) {
      const Hierarchy h = chainThenFan(branches, 0);
      ColourRule rule;
      // The rule keeps a pointer to the palette, so the palette must stay alive until nodeColours
      // has returned.
      rule.palette = &palette;
      const std::vector<Rgb> fill = nodeColours(h, rule);
      for (int chain : {0, 1, 2})
        EXPECT_EQ(fill[chain], rule.theme.neutralFill) << palette.name << " chain node " << chain;
      const auto &heads = h.nodes[2].children;
      for (std::size_t k = 0; k < heads.size(); ++k) {
        // The modulo wraps the last branch round to the first, because the two touch where the
        // ring closes: of 7 branches, number 6 is compared with number 0.
        const Rgb here = fill[heads[k]], next = fill[heads[(k + 1) % heads.size()]];
        EXPECT_NE(here, next) << palette.name << ": branches " << k << " and next of " << branches;
        EXPECT_NE(here, rule.theme.neutralFill);
      }
      // A palette with fewer colours than branches may have to repeat one, so there only the
      // neighbour check applies.
      if (branches <= int(palette.colours.size())) {
        std::set<std::tuple<int, int, int>> distinct;
        for (int head : heads)
          distinct.insert({fill[head].r, fill[head].g, fill[head].b});
        EXPECT_EQ(distinct.size(), heads.size()) << palette.name;
      }
    }
  }
}

TEST(Colours, OuterRingsAreLighterAndNeverWhite) {
  const Hierarchy h = chainThenFan(3, 10);
  const std::vector<Rgb> fill = nodeColours(h, ColourRule());
  for (int head : h.nodes[2].children) {
    // No lightness is below 0, so starting at -1 lets the head pass the first comparison.
    int node = head, previous = -1;
    while (true) {
      // Equal shades on successive rings are accepted here; the check after the loop demands the
      // real rise from head to leaf.
      EXPECT_GE(lightness(fill[node]), previous);
      // White has 255 in every channel, so a smallest channel under 235 means some tint is left.
      EXPECT_LT(std::min({fill[node].r, fill[node].g, fill[node].b}), 235) << h.nodes[node].name;
      previous = lightness(fill[node]);
      if (h.nodes[node].children.empty())
        break;
      // Below the head each node has a single child, so following the first child visits the whole
      // branch.
      node = h.nodes[node].children[0];
    }
    EXPECT_GT(lightness(fill[node]), lightness(fill[head]) + 60);
  }
}

// With no fan to start the hues, they begin right below the root: node 1 is "f0", the root's only
// child.
TEST(Colours, AChainWithoutBranchingStillGetsAHue) {
  Hierarchy h;
  int parent = h.addNode("root", -1);
  for (int d = 0; d < 5; ++d)
    parent = h.addNode("f" + std::to_string(d), parent, d == 4 ? 1 : 0);
  const std::vector<Rgb> fill = nodeColours(h, ColourRule());
  EXPECT_EQ(fill[0], ColourRule().theme.neutralFill);
  EXPECT_NE(fill[1], ColourRule().theme.neutralFill);
}

TEST(Colours, ADominantChildIsPartOfTheNeutralChain) {
  // A folder whose build output holds nearly everything: hues start inside it, and the small
  // sibling beside it gets one of its own.
  Hierarchy h;
  const int root = h.addNode("project", -1);
  // The folder has no size of its own; its three parts bring it to 120 of the total 125, or 96
  // percent.
  const int build = h.addNode("build", root);
  h.addNode("README", root, 5);
  for (int k = 0; k < 3; ++k)
    h.addNode("part" + std::to_string(k), build, 40);
  const std::vector<Rgb> fill = nodeColours(h, ColourRule());
  const Rgb neutral = ColourRule().theme.neutralFill;
  EXPECT_EQ(fill[root], neutral);
  EXPECT_EQ(fill[build], neutral);
  std::set<std::tuple<int, int, int>> hues;
  // Index 2 is README and 3 to 5 are the parts, so the set must end up with four different fills.
  for (int i : {2, 3, 4, 5}) {
    EXPECT_NE(fill[i], neutral) << h.nodes[i].name;
    hues.insert({fill[i].r, fill[i].g, fill[i].b});
  }
  EXPECT_EQ(hues.size(), 4u);
}

TEST(Colours, ColourByNameIgnoresPlaceAndDepth) {
  Hierarchy one, other;
  one.addNode("main", -1);
  one.addNode("parse", 0, 1);
  one.addNode("write", 0, 1);
  other.addNode("start", -1);
  const int x = other.addNode("x", 0);
  // Here "write" comes before "parse", one ring further out and with another weight than in the
  // first tree, so only the name is left in common.
  other.addNode("write", x, 3);
  other.addNode("parse", x, 1);
  ColourRule rule;
  rule.by = ColourBy::Name;
  const auto a = nodeColours(one, rule), b = nodeColours(other, rule);
  EXPECT_EQ(a[1], b[3]); // parse
  EXPECT_EQ(a[2], b[2]); // write
  EXPECT_NE(a[1], a[2]);
}

TEST(Colours, TextReadsOnEveryFillAndTheme) {
  for (bool dark : {false, true}) {
    const Theme theme = themeFor(dark);
    EXPECT_GE(contrastRatio(theme.text, theme.background), 7.0);
    EXPECT_GE(contrastRatio(textColourOn(theme.neutralFill), theme.neutralFill), 4.5);
    for (const Palette &palette : palettes())
      for (Rgb c : palette.colours)
        for (double fade : {0.0, 0.3, 0.62}) {
          // These fills do not depend on the theme; the two passes differ in the text, background
          // and neutral fill checked above.
          const Rgb fill = mixColours(c, Rgb{255, 255, 255}, fade);
          EXPECT_GE(contrastRatio(textColourOn(fill), fill), 3.0)
              << palette.name << " " << hexColour(fill);
        }
  }
}

TEST(Colours, NamesAndTexts) {
  // Each channel takes two lower-case digits, so 10 becomes "0a" with its leading zero.
  EXPECT_EQ(hexColour(Rgb{10, 11, 255}), "#0a0bff");
  EXPECT_EQ(palettes().front().name, "default");
  ASSERT_NE(findPalette("colorblind"), nullptr);
  // An unknown name gives null, not the default palette.
  EXPECT_EQ(findPalette("rainbow"), nullptr);
  EXPECT_NE(paletteNames().find("colorblind"), std::string::npos);
  // The variable has no value until a parse succeeds, so the comparison below depends on the call
  // before it.
  ColourBy by;
  EXPECT_TRUE(parseColourBy("name", by));
  EXPECT_EQ(by, ColourBy::Name);
  // Matching is case-sensitive.
  EXPECT_FALSE(parseColourBy("Name", by));
}

} // namespace
