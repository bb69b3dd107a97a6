// The SVG picture, read back as text: frame, sectors, colours, titles and which labels show.
#include "write/SvgWriter.h"
#include "LaidOutFixture.h"
#include "picture/Colours.h"
#include "write/OutputSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <utility>
#include <vector>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

using Points = std::vector<std::pair<double, double>>;

// The numbers of an SVG path's d attribute, taken as x,y pairs.
Points pointsOf(const std::string &d) {
  Points points;
  const std::regex pair(R"((-?[0-9.]+),(-?[0-9.]+))");
  for (std::sregex_iterator it(d.begin(), d.end(), pair), end; it != end; ++it)
    points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return points;
}

// One drawn sector: its outline, fill and title, and how many closed subpaths it has.
struct Sector {
  Points outline;
  std::string fill, title;
  long subpaths = 0;
};

// The sectors of a picture by the first line of their title (the node's name).
std::map<std::string, Sector> sectorsOf(const std::string &svg) {
  std::map<std::string, Sector> sectors;
  const std::regex element(
      R"re(<path d="(M[^"]*Z)" fill="(#[0-9a-f]{6})"><title>([^<]*)</title></path>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), element), end; it != end; ++it) {
    const std::string title = (*it)[3];
    const std::string d = (*it)[1];
    sectors[title.substr(0, title.find('\n'))] =
        Sector{pointsOf(d), (*it)[2], title, std::count(d.begin(), d.end(), 'M')};
  }
  return sectors;
}

// The labels of a picture: text -> the points of the path it is set on, and its font size.
struct Label {
  Points path;
  double fontSize = 0;
};
std::map<std::string, Label> labelsOf(const std::string &svg) {
  std::map<std::string, std::string> paths;
  const std::regex def(R"re(<path id="([^"]+)" d="([^"]+)"/>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), def), end; it != end; ++it)
    paths[(*it)[1]] = (*it)[2];
  std::map<std::string, Label> labels;
  const std::regex text(
      R"re(<text font-size="([0-9.]+)"><textPath href="#([^"]+)" startOffset="50%">([^<]*)</textPath></text>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
    EXPECT_EQ(paths.count((*it)[2]), 1u) << "label " << (*it)[3] << " refers to a missing path";
    labels[(*it)[3]] = Label{pointsOf(paths[(*it)[2]]), std::stod((*it)[1])};
  }
  return labels;
}

class SvgWriterTest : public ::testing::Test {
protected:
  std::string draw(Hierarchy h, const SvgOptions &options = SvgOptions()) {
    LaidOutTree tree;
    layOutFlat(std::move(h), tree);
    std::string error;
    const std::string path = scratch.file("picture.svg");
    EXPECT_TRUE(writeOutput(
        path, [&](OutputFile &file, std::string &e) { return writeSvg(tree, options, file, e); },
        error))
        << error;
    return fileText(path);
  }
  ScratchFolder scratch;
};

TEST_F(SvgWriterTest, FrameFitsTheOuterRingWithTheMargin) {
  const std::string svg = draw(twoBranchTree());
  // Depth 2 ends at radius 37 (rings 5-15, 16-26, 27-37); the margin adds 2.
  EXPECT_NE(svg.find("viewBox=\"-39 -39 78 78\""), std::string::npos) << svg.substr(0, 300);
  EXPECT_NE(svg.find("<rect x=\"-39\" y=\"-39\" width=\"78\" height=\"78\" fill=\"#ffffff\"/>"),
            std::string::npos);
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

TEST_F(SvgWriterTest, EveryNodeIsOneSectorColouredByBranchAndDepth) {
  const auto sectors = sectorsOf(draw(twoBranchTree()));
  ASSERT_EQ(sectors.size(), 5u);
  const std::vector<Rgb> fill = nodeColours(twoBranchTree(), ColourRule());
  EXPECT_EQ(sectors.at("root").fill, hexColour(fill[0]));
  EXPECT_EQ(sectors.at("A").fill, hexColour(fill[1]));
  EXPECT_EQ(sectors.at("A1").fill, hexColour(fill[2]));
  EXPECT_EQ(sectors.at("A2").fill, hexColour(fill[3]));
  EXPECT_EQ(sectors.at("B").fill, hexColour(fill[4]));
  EXPECT_NE(sectors.at("A").fill, sectors.at("B").fill);
}

// Layout y points up, SVG y down: A1 lies in the bottom-right quarter of the layout, so in
// the picture every point of it has x >= 0 and y >= 0; B lies on the left.
// A full ring is drawn as two circles (53 distinct points each) rather than as one polygon
// joined along a radius, whose stroke would cut the ring with a white seam.
TEST_F(SvgWriterTest, FullRingsAreTwoCirclesOtherSectorsOnePolygon) {
  Hierarchy h;
  const int root = h.addNode("root", -1);
  const int only = h.addNode("only", root);
  h.addNode("x", only, 1);
  h.addNode("y", only, 3);
  const auto sectors = sectorsOf(draw(std::move(h)));
  for (const char *full : {"root", "only"}) {
    EXPECT_EQ(sectors.at(full).subpaths, 2) << full;
    EXPECT_EQ(sectors.at(full).outline.size(), 106u) << full;
  }
  const double innerRadius[] = {5, 16};
  const char *names[] = {"root", "only"};
  for (int k = 0; k < 2; ++k) {
    const Points &p = sectors.at(names[k]).outline;
    for (std::size_t i = 0; i < 53; ++i) {
      EXPECT_NEAR(std::hypot(p[i].first, p[i].second), innerRadius[k], 0.01) << names[k] << i;
      EXPECT_NEAR(std::hypot(p[53 + i].first, p[53 + i].second), innerRadius[k] + 10, 0.01)
          << names[k] << i;
    }
  }
  for (const char *part : {"x", "y"}) {
    EXPECT_EQ(sectors.at(part).subpaths, 1) << part;
    EXPECT_EQ(sectors.at(part).outline.size() % 2, 0u) << part;
  }
}

TEST_F(SvgWriterTest, YIsFlippedAndSectorsLieWhereTheLayoutPutThem) {
  const auto sectors = sectorsOf(draw(twoBranchTree()));
  for (const auto &[x, y] : sectors.at("A1").outline) {
    EXPECT_GE(x, -0.01);
    EXPECT_GE(y, -0.01);
    EXPECT_NEAR(std::hypot(x, y), 32, 5.01); // on the ring from 27 to 37
  }
  for (const auto &[x, y] : sectors.at("A2").outline) {
    EXPECT_GE(x, -0.01);
    EXPECT_LE(y, 0.01);
  }
  for (const auto &[x, y] : sectors.at("B").outline) {
    EXPECT_LE(x, 0.01);
    EXPECT_NEAR(std::hypot(x, y), 21, 5.01);
  }
}

// A title names the node itself, not its path: a deep tree's titles stay linear in size.
TEST_F(SvgWriterTest, TitlesGiveTheNameAndTheSubtreeSize) {
  const auto sectors = sectorsOf(draw(twoBranchTree()));
  EXPECT_EQ(sectors.at("root").title, "root\n4 (100%)");
  EXPECT_EQ(sectors.at("A").title, "A\n2 (50%)");
  EXPECT_EQ(sectors.at("A1").title, "A1\n1 (25%)");
}

TEST_F(SvgWriterTest, NamesAreEscapedAndInvalidUtf8IsReplaced) {
  Hierarchy h = twoBranchTree("B&<\xFF>");
  const std::string svg = draw(std::move(h));
  EXPECT_NE(svg.find("<title>B&amp;&lt;\xEF\xBF\xBD&gt;\n"), std::string::npos);
  EXPECT_EQ(svg.find('\xFF'), std::string::npos);
  EXPECT_EQ(svg.find("B&<"), std::string::npos);
}

// Text follows its path's direction: every label path must run left to right on the picture,
// whether it lies on the upper half of a ring (where the layout's arc runs right to left and
// has to be reversed) or on the lower half.
TEST_F(SvgWriterTest, LabelPathsRunLeftToRight) {
  Hierarchy h;
  const int root = h.addNode("root", -1);
  // Four quarters, counter-clockwise from the bottom: lower right, upper right, upper left, lower
  // left.
  for (const char *name : {"first", "second", "third", "fourth"})
    h.addNode(name, root, 1);
  const auto labels = labelsOf(draw(std::move(h)));
  ASSERT_EQ(labels.size(), 5u);
  for (const auto &[text, label] : labels) {
    ASSERT_GE(label.path.size(), 2u) << text;
    EXPECT_LT(label.path.front().first, label.path.back().first) << text;
  }
  // The root's label sits at the top of its ring: SVG y negative, on radius 10.
  for (const auto &[x, y] : labels.at("root").path) {
    EXPECT_LT(y, 0);
    EXPECT_NEAR(std::hypot(x, y), 10, 0.01);
  }
}

TEST_F(SvgWriterTest, LabelsThatDoNotFitAreLeftOut) {
  Hierarchy h;
  const int root = h.addNode("root", -1);
  h.addNode("big", root, 1000);
  h.addNode("sliver", root, 0.001);            // a radial label far below the smallest font size
  h.addNode(std::string(40, 'w'), root, 1000); // longer than a half-turn arc can hold
  const auto labels = labelsOf(draw(std::move(h)));
  EXPECT_EQ(labels.count("root"), 1u);
  EXPECT_EQ(labels.count("big"), 1u);
  EXPECT_EQ(labels.count("sliver"), 0u);
  EXPECT_EQ(labels.count(std::string(40, 'w')), 0u);
  // Rings are 10 thick: the label size is half of that and the font 0.8 of the label size.
  EXPECT_DOUBLE_EQ(labels.at("big").fontSize, 4);
}

TEST_F(SvgWriterTest, LabelsCanBeSwitchedOff) {
  SvgOptions options;
  options.labels = false;
  const std::string svg = draw(twoBranchTree(), options);
  EXPECT_EQ(svg.find("<text"), std::string::npos);
  EXPECT_EQ(sectorsOf(svg).size(), 5u);
}

// Sectors are formatted in parallel blocks of a few thousand nodes: a tree of many blocks
// still gets each node drawn exactly once, and every label after the last sector.
TEST_F(SvgWriterTest, LargeTreesDrawEveryNodeOnce) {
  Hierarchy h;
  h.addNode("root", -1);
  for (int i = 1; i < 6000; ++i)
    h.addNode("n" + std::to_string(i), (i - 1) / 8, 1);
  const std::string svg = draw(h);
  const auto sectors = sectorsOf(svg);
  EXPECT_EQ(sectors.size(), h.nodes.size());
  for (int i = 0; i < h.size(); i += 997)
    EXPECT_EQ(sectors.count(h.nodes[i].name), 1u) << i;
  EXPECT_GT(svg.find("<text"), svg.rfind("<title>"));
}

TEST_F(SvgWriterTest, AnUnwritableFolderFailsWithTheFileNamed) {
  LaidOutTree tree;
  layOutFlat(twoBranchTree(), tree);
  std::string error;
  const std::string path = scratch.file("missing/picture.svg");
  EXPECT_FALSE(writeOutput(
      path, [&](OutputFile &file, std::string &e) { return writeSvg(tree, SvgOptions(), file, e); },
      error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "missing"));
}

} // namespace
