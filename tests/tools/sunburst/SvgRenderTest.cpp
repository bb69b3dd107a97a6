// The SVG picture as a browser shows it: headless Chromium takes a screenshot and the test
// checks pixels at points whose place in the layout is known.
#include "LaidOutFixture.h"
#include "PngImage.h"
#include "picture/Colours.h"
#include "write/OutputSet.h"
#include "write/SvgWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <unistd.h>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

constexpr double PI = 3.141592653589793;
constexpr unsigned WINDOW = 400;

// Chromium's full path, empty when it is not installed.
std::string chromiumPath() {
  for (const char *candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (::access(candidate, X_OK) == 0)
      return candidate;
  return "";
}

// Renders `svg` to `png` in a WINDOW x WINDOW window; false when Chromium fails.
bool screenshot(const std::string &chromium, const std::string &svg, const std::string &png,
                const std::string &profile) {
  std::string command = "timeout 120 " + chromium +
                        " --headless --disable-gpu --disable-quic --no-first-run"
                        " --disable-background-networking --disable-component-update"
                        " --disable-sync --hide-scrollbars";
  if (::geteuid() == 0)
    command += " --no-sandbox"; // Chromium refuses to sandbox as root
  command += " --user-data-dir=" + profile + " --screenshot=" + png +
             " --window-size=" + std::to_string(WINDOW) + "," + std::to_string(WINDOW) +
             " file://" + svg + " >" + profile + "/chromium.log 2>&1";
  return std::system(command.c_str()) == 0;
}

class SvgRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    chromium = chromiumPath();
    if (chromium.empty())
      GTEST_SKIP() << "chromium is not installed";
    LaidOutTree tree;
    layOutFlat(twoBranchTree(), tree);
    const std::string svg = scratch.file("tree.svg");
    std::string error;
    ASSERT_TRUE(writeOutput(
        svg,
        [&](OutputFile &file, std::string &e) { return writeSvg(tree, SvgOptions(), file, e); },
        error))
        << error;

    // The picture's half side from its viewBox; the square window shows the whole square.
    std::smatch m;
    const std::string text = fileText(svg);
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"re(viewBox="(-?[0-9.]+) )re")));
    radius = -std::stod(m[1]);
    ASSERT_GT(radius, 0);

    const std::string png = scratch.file("tree.png");
    ASSERT_TRUE(screenshot(chromium, svg, png, scratch.path.string()))
        << fileText(scratch.file("chromium.log"));
    ASSERT_TRUE(image.read(png, error)) << error;
    ASSERT_EQ(image.width, WINDOW);
    ASSERT_EQ(image.height, WINDOW);
  }

  // The pixel at layout polar coordinates (angle, distance from the centre), y up.
  Rgb at(double angle, double distance) const {
    const double scale = WINDOW / (2 * radius);
    return pixel(WINDOW / 2.0 + std::cos(angle) * distance * scale,
                 WINDOW / 2.0 - std::sin(angle) * distance * scale);
  }
  Rgb pixel(double x, double y) const {
    const unsigned char *p = image.at(static_cast<unsigned>(x), static_cast<unsigned>(y));
    return Rgb{p[0], p[1], p[2]};
  }
  static void expectColour(Rgb seen, Rgb wanted, const std::string &where) {
    EXPECT_NEAR(seen.r, wanted.r, 3)
        << where << ": " << hexColour(seen) << " is not " << hexColour(wanted);
    EXPECT_NEAR(seen.g, wanted.g, 3)
        << where << ": " << hexColour(seen) << " is not " << hexColour(wanted);
    EXPECT_NEAR(seen.b, wanted.b, 3)
        << where << ": " << hexColour(seen) << " is not " << hexColour(wanted);
  }

  ScratchFolder scratch;
  std::string chromium;
  double radius = 0;
  sunburst_test::PngImage image;
};

const Rgb WHITE{255, 255, 255};

TEST_F(SvgRenderTest, SectorsAreDrawnWhereTheLayoutPutsThem) {
  // Probe angles keep clear of the labels (drawn around each sector's middle) and of the
  // white seams between sectors.
  const std::vector<Rgb> fill = nodeColours(twoBranchTree(), ColourRule());
  expectColour(at(-PI / 3, 10), fill[0], "root ring");
  expectColour(at(PI + 0.5, 10), fill[0], "root ring, left");
  expectColour(at(-PI / 3, 21), fill[1], "A, lower right");
  expectColour(at(PI / 3, 21), fill[1], "A, upper right");
  expectColour(at(4 * PI / 3, 21), fill[4], "B, lower left");
  expectColour(at(-PI / 2 + 0.2, 32), fill[2], "A1, bottom");
  expectColour(at(PI / 2 - 0.2, 32), fill[3], "A2, top");
}

TEST_F(SvgRenderTest, BackgroundShowsEverywhereElse) {
  for (unsigned x : {2u, WINDOW - 3}) {
    for (unsigned y : {2u, WINDOW - 3})
      expectColour(pixel(x, y), WHITE, "corner");
  }
  expectColour(at(0, 0), WHITE, "centre");
  expectColour(at(PI / 5, 3.5), WHITE, "central hole");
  expectColour(at(PI / 4, 15.5), WHITE, "gap between the first two rings");
  expectColour(at(PI, 32), WHITE, "outside B, which has no children");
  expectColour(at(PI / 4, 38.5), WHITE, "beyond the outer ring");
}

TEST_F(SvgRenderTest, LabelsAreDrawnInTheirSectors) {
  // The root's label lies at the top of its ring, around (0, 10): some of its pixels are dark,
  // while the same place in the lower half of the ring carries no text.
  const auto darkPixels = [&](double cx, double cy) {
    const double scale = WINDOW / (2 * radius);
    int dark = 0;
    for (double dx = -4; dx <= 4; dx += 0.1)
      for (double dy = -2; dy <= 2; dy += 0.1) {
        const Rgb c = pixel(WINDOW / 2.0 + (cx + dx) * scale, WINDOW / 2.0 - (cy + dy) * scale);
        if (c.r < 100 && c.g < 100 && c.b < 100)
          ++dark;
      }
    return dark;
  };
  EXPECT_GT(darkPixels(0, 10), 20);
  EXPECT_EQ(darkPixels(0, -10), 0);
}

} // namespace
