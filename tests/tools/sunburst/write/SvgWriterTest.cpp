// The SVG form of a picture, read back as text: size attributes, one arc path per sector with
// its tooltip, labels as plain transformed text, and failure without a file.
#include "write/SvgWriter.h"
#include "LaidOutFixture.h"
#include "write/OutputSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <vector>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

constexpr double PI = 3.141592653589793;

// `name` outlives the sector, as a laid-out tree's names outlive its picture.
PictureSector sector(int node, double inner, double outer, double start, double end, Rgb fill,
                     std::string_view name) {
  PictureSector s;
  s.node = node;
  s.innerRadius = inner;
  s.outerRadius = outer;
  s.startAngle = start;
  s.endAngle = end;
  s.fill = fill;
  s.tooltip.name = name;
  s.tooltip.size = 1234;
  s.tooltip.parentSize = 2468;
  return s;
}

// A 300 x 200 picture centred at (150, 110): a root disc, a full ring, a half and a sliver.
Picture smallPicture() {
  Picture p;
  p.width = 300;
  p.height = 200;
  p.centreX = 150;
  p.centreY = 110;
  p.theme = themeFor(false);
  p.tooltips.wholeSize = 4936;
  p.title.text = "A & B";
  p.title.x = 150;
  p.title.y = 10;
  p.title.fontSize = 14;
  p.sectors = {sector(0, 0, 20, -PI / 2, 1.5 * PI, Rgb{200, 200, 200}, "root"),
               sector(1, 22, 40, -PI / 2, 1.5 * PI, Rgb{10, 20, 30}, "ring"),
               sector(2, 42, 60, -PI / 2, PI / 2, Rgb{1, 2, 3}, "<right>"),
               sector(-1, 42, 60, PI / 2, PI / 2 + 0.01, Rgb{4, 5, 6}, "3 items")};
  PictureText label;
  label.text = "r\xC3\xA9sum\xC3\xA9\xE2\x80\xA6";
  label.x = 201;
  label.y = 110;
  label.rotation = 90;
  label.fontSize = 9.5;
  label.colour = Rgb{255, 255, 255};
  label.sector = 2;
  p.labels = {label};
  return p;
}

std::vector<std::string> all(const std::string &text, const std::string &pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
    found.push_back(it->size() > 1 ? (*it)[1].str() : (*it)[0].str());
  return found;
}

TEST(SvgWriter, FrameHasPixelSizeBackgroundAndTitle) {
  const std::string svg = svgDocument(smallPicture(), SvgOptions());
  EXPECT_NE(svg.find("width=\"300\" height=\"200\" viewBox=\"0 0 300 200\""), std::string::npos)
      << svg.substr(0, 300);
  EXPECT_NE(svg.find("<title>A &amp; B</title>"), std::string::npos);
  EXPECT_NE(svg.find("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#ffffff\""), std::string::npos) << "separators in the background";
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
  Picture dark = smallPicture();
  dark.theme = themeFor(true);
  EXPECT_NE(svgDocument(dark, SvgOptions()).find(hexColour(themeFor(true).background)),
            std::string::npos);
}

TEST(SvgWriter, EverySectorIsOneArcPathWithItsTooltip) {
  const std::string svg = svgDocument(smallPicture(), SvgOptions());
  const auto paths = all(svg, R"re(<path d="([^"]*)")re");
  ASSERT_EQ(paths.size(), 4u);
  // The disc and the ring: whole circles, the ring with its hole drawn the other way.
  EXPECT_EQ(std::count(paths[0].begin(), paths[0].end(), 'M'), 1);
  EXPECT_EQ(std::count(paths[1].begin(), paths[1].end(), 'M'), 2);
  EXPECT_NE(paths[1].find("A40,40 0 0 0 "), std::string::npos) << paths[1];
  EXPECT_NE(paths[1].find("A22,22 0 0 1 "), std::string::npos) << paths[1];
  // The right half: from the bottom (150, 170) up the outer arc to the top (150, 50), down
  // to the inner arc's top (150, 68) and back along it.
  EXPECT_EQ(paths[2], "M150,170A60,60 0 0 0 150,50L150,68A42,42 0 0 1 150,152Z");
  const auto titles = all(svg, R"re(<title>([^<]*)</title></path>)re");
  ASSERT_EQ(titles.size(), 4u);
  EXPECT_EQ(titles[2], "&lt;right&gt;\n1,234\n50% of parent, 25% of all");
  EXPECT_EQ(titles[3].rfind("3 items\n", 0), 0u);
  EXPECT_LT(svg.rfind("</path>"), svg.find("r\xC3\xA9sum")) << "labels lie on top";
}

TEST(SvgWriter, LabelsArePlainTextTurnedIntoPlace) {
  const std::string svg = svgDocument(smallPicture(), SvgOptions());
  EXPECT_EQ(svg.find("textPath"), std::string::npos);
  const auto labels = all(svg, R"re(<text transform="[^"]*"[^>]*>[^<]*</text>)re");
  ASSERT_EQ(labels.size(), 2u); // the title and the label
  EXPECT_EQ(labels[1],
            "<text transform=\"translate(201 110) rotate(90)\" y=\"2.66\" "
            "font-size=\"9.5\" fill=\"#ffffff\">r\xC3\xA9sum\xC3\xA9\xE2\x80\xA6</text>");
  EXPECT_NE(svg.find("text-anchor=\"middle\""), std::string::npos);
}

TEST(SvgWriter, AnUnwritableFolderFailsWithTheFileNamed) {
  ScratchFolder scratch;
  std::string error;
  const std::string path = scratch.file("missing/picture.svg");
  const auto write = [](OutputFile &file, std::string &) {
    writeSvg(smallPicture(), SvgOptions(), file);
    return true;
  };
  EXPECT_FALSE(writeOutput(path, write, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(scratch.path()) / "missing"));
  const std::string good = scratch.file("picture.svg");
  ASSERT_TRUE(writeOutput(good, write, error)) << error;
  EXPECT_EQ(fileText(good), svgDocument(smallPicture(), SvgOptions()));
}

} // namespace
