// Pictures as viewers show them: every picture is drawn as SVG by headless Chromium and by
// librsvg's rsvg-convert, as PNG by the command's cairo writer, and as PDF by that writer and
// poppler's pdftoppm; the test looks at pixels whose place the picture model knows: label ink
// inside its own sector, the ellipsis of a shortened label, the centre text, the depth cut of
// a deep chain filling the canvas, and a merged run of thin sectors.
#include "LaidOutFixture.h"
#include "PngImage.h"
#include "picture/PictureBuilder.h"
#include "picture/TextMetrics.h"
#include "write/CairoWriter.h"
#include "write/OutputSet.h"
#include "write/SvgWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

constexpr double PI = 3.141592653589793;

enum class Viewer { Chromium, Rsvg, CairoPng, CairoPdf };

std::string viewerName(Viewer viewer) {
  switch (viewer) {
  case Viewer::Chromium:
    return "chromium";
  case Viewer::Rsvg:
    return "rsvg";
  case Viewer::CairoPng:
    return "png";
  case Viewer::CairoPdf:
    break;
  }
  return "pdf";
}

// The program that turns the written file into a PNG, empty when it is not installed; the
// PNG writer needs none ("-").
std::string viewerPath(Viewer viewer) {
  std::vector<const char *> candidates;
  switch (viewer) {
  case Viewer::Chromium:
    candidates = {"/usr/bin/chromium", "/usr/bin/chromium-browser"};
    break;
  case Viewer::Rsvg:
    candidates = {"/usr/bin/rsvg-convert"};
    break;
  case Viewer::CairoPng:
    return "-";
  case Viewer::CairoPdf:
    candidates = {"/usr/bin/pdftoppm"};
    break;
  }
  for (const char *candidate : candidates)
    if (::access(candidate, X_OK) == 0)
      return candidate;
  return "";
}

// The file each viewer reads.
std::string extensionOf(Viewer viewer) {
  return viewer == Viewer::CairoPng ? ".png" : viewer == Viewer::CairoPdf ? ".pdf" : ".svg";
}

// Writes `picture` to `path` in the viewer's format.
bool write(Viewer viewer, const Picture &picture, const std::string &path, std::string &error) {
  return writeOutput(
      path,
      [&](OutputFile &file, std::string &e) {
        if (viewer == Viewer::CairoPng)
          return writePng(picture, file, e);
        if (viewer == Viewer::CairoPdf)
          return writePdf(picture, file, e);
        writeSvg(picture, SvgOptions(), file);
        return true;
      },
      error);
}

// Draws the written `file` into `png` at the picture's own size; false when the viewer fails.
bool draw(Viewer viewer, const std::string &program, const std::string &file,
          const std::string &png, const Picture &picture, const std::string &scratch) {
  if (viewer == Viewer::CairoPng)
    return true; // written as the PNG itself
  std::string command;
  if (viewer == Viewer::CairoPdf) {
    // 96 dots per inch: one dot per CSS pixel of the page.
    command = "timeout 120 " + program + " -png -r 96 -singlefile " + file + " " +
              png.substr(0, png.size() - 4);
  } else if (viewer == Viewer::Chromium) {
    command = "timeout 120 " + program +
              " --headless --disable-gpu --disable-quic --no-first-run"
              " --disable-background-networking --disable-component-update"
              " --disable-sync --hide-scrollbars";
    if (::geteuid() == 0)
      command += " --no-sandbox"; // Chromium refuses to sandbox as root
    command += " --user-data-dir=" + scratch + "/profile --screenshot=" + png +
               " --window-size=" + std::to_string(int(picture.width)) + "," +
               std::to_string(int(picture.height)) + " file://" + file;
  } else {
    command = "timeout 120 " + program + " -o " + png + " " + file;
  }
  command += " >" + scratch + "/viewer.log 2>&1";
  return std::system(command.c_str()) == 0;
}

class Render : public ::testing::TestWithParam<Viewer> {
protected:
  void SetUp() override {
    program = viewerPath(GetParam());
    if (program.empty())
      GTEST_SKIP() << viewerName(GetParam()) << " is not installed";
  }

  // The picture as the viewer draws it.
  PngImage shown(const Picture &picture, const std::string &name) {
    const std::string file = scratch.file(name + extensionOf(GetParam()));
    const std::string png = GetParam() == Viewer::CairoPng ? file : scratch.file(name + ".png");
    std::string error;
    EXPECT_TRUE(write(GetParam(), picture, file, error)) << error;
    EXPECT_TRUE(draw(GetParam(), program, file, png, picture, scratch.path()))
        << fileText(scratch.file("viewer.log"));
    PngImage image;
    EXPECT_TRUE(image.read(png, error)) << error;
    EXPECT_EQ(image.width, unsigned(picture.width));
    EXPECT_EQ(image.height, unsigned(picture.height));
    return image;
  }

  ScratchFolder scratch;
  std::string program;
};

Rgb pixel(const PngImage &image, double x, double y) {
  const unsigned char *p = image.at(static_cast<unsigned>(x), static_cast<unsigned>(y));
  return Rgb{p[0], p[1], p[2]};
}

int difference(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Whether the pixel centre (x, y) lies in the sector, `slack` pixels of anti-aliasing allowed.
bool inside(const Picture &p, const PictureSector &s, double x, double y, double slack) {
  const double dx = x - p.centreX, dy = p.centreY - y;
  const double r = std::hypot(dx, dy);
  if (r < s.innerRadius - slack || r > s.outerRadius + slack)
    return false;
  if (s.fullTurn())
    return true;
  double angle = std::atan2(dy, dx);
  while (angle < s.startAngle - PI)
    angle += 2 * PI;
  while (angle > s.startAngle + PI)
    angle -= 2 * PI;
  const double past = r > 0 ? slack / r : PI;
  if (angle < s.startAngle - past)
    angle += 2 * PI;
  return angle >= s.startAngle - past && angle <= s.endAngle + past;
}

// The pixel at (u, v) of a text's own frame: u along its baseline from the box's centre,
// v down across it.
std::pair<double, double> inText(const PictureText &t, double u, double v) {
  const double a = t.rotation * PI / 180;
  return {t.x + u * std::cos(a) - v * std::sin(a), t.y + u * std::sin(a) + v * std::cos(a)};
}

// Whether the screen point (x, y) lies in the text's box, `slack` pixels around it allowed.
bool inBox(const PictureText &t, double x, double y, double slack) {
  const double a = t.rotation * PI / 180, dx = x - t.x, dy = y - t.y;
  const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
  return std::fabs(u) <= 0.5 * t.width + slack &&
         std::fabs(v) <= 0.5 * TEXT_BOX_HEIGHT * t.fontSize + slack;
}

// Pixels of the text's box region [u0, u1] x [v0, v1] (in font sizes) that differ from the
// fill behind them by more than a faint edge.
int inkIn(const PngImage &image, const PictureText &t, Rgb behind, double u0, double u1, double v0,
          double v1) {
  int ink = 0;
  for (double u = u0; u <= u1; u += 0.05)
    for (double v = v0; v <= v1; v += 0.05) {
      const auto [x, y] = inText(t, u * t.fontSize, v * t.fontSize);
      ink += difference(pixel(image, x, y), behind) > 80;
    }
  return ink;
}

// A tree with roomy outer sectors, one name too long for its sector, and short leaves.
Hierarchy labelledTree() {
  Hierarchy h;
  const int root = h.addNode("project", -1);
  const char *const folders[] = {"src", "tests", "docs", "tools"};
  for (int f = 0; f < 4; ++f) {
    const int folder = h.addNode(folders[f], root);
    for (int k = 0; k < 3; ++k)
      h.addNode(std::string(folders[f]) + "_file" + std::to_string(k) + ".txt", folder, 10 + 5 * k);
  }
  const int notes = h.addNode("notes", root);
  h.addNode("an-unusually-long-file-name-that-cannot-fit-anywhere.md", notes, 14);
  return h;
}

// The labelled tree's picture at 500 x 500 pixels, as `adjust` changes its options. The tree is
// laid out once and kept: the pictures name its nodes with its names.
Picture labelledPicture(void (*adjust)(PictureOptions &) = nullptr) {
  static const LaidOutTree *const tree = [] {
    auto *laidOut = new LaidOutTree;
    layOutFlat(labelledTree(), *laidOut);
    return laidOut;
  }();
  PictureOptions options;
  options.width = options.height = 500;
  if (adjust != nullptr)
    adjust(options);
  return buildPicture(*tree, options);
}

TEST_P(Render, LabelInkStaysInsideItsOwnSector) {
  const Picture withLabels = labelledPicture();
  const Picture without = labelledPicture([](PictureOptions &o) { o.labels = false; });
  ASSERT_GE(withLabels.labels.size(), 15u);
  const PngImage a = shown(withLabels, "labels"), b = shown(without, "bare");

  // Every label has ink near its middle; the outer ring's labels included.
  int outerLabels = 0;
  for (const PictureText &t : withLabels.labels) {
    const PictureSector &s = withLabels.sectors[t.sector];
    outerLabels += s.depth == 2;
    const double half = 0.5 * t.width / t.fontSize;
    EXPECT_GT(inkIn(a, t, s.fill, -half, half, -0.5, 0.5), 10) << t.text;
  }
  EXPECT_GE(outerLabels, 10);

  // Every pixel that the labels change lies in the box of a label (anti-aliasing aside), and
  // inside that label's own sector.
  int changed = 0;
  for (unsigned y = 0; y < a.height; ++y)
    for (unsigned x = 0; x < a.width; ++x) {
      if (difference(pixel(a, x, y), pixel(b, x, y)) <= 40)
        continue;
      ++changed;
      const PictureText *owner = nullptr;
      for (const PictureText &t : withLabels.labels)
        if (inBox(t, x + 0.5, y + 0.5, 1.5))
          owner = &t;
      ASSERT_NE(owner, nullptr) << "ink at " << x << "," << y << " outside every label's box";
      EXPECT_TRUE(inside(withLabels, withLabels.sectors[owner->sector], x + 0.5, y + 0.5, 1.0))
          << "ink of '" << owner->text << "' at " << x << "," << y << " outside its sector";
    }
  EXPECT_GT(changed, 500);
}

TEST_P(Render, AShortenedLabelEndsInItsEllipsis) {
  const Picture p = labelledPicture();
  const PictureText *shortened = nullptr;
  for (const PictureText &t : p.labels)
    if (t.shortened && t.text.rfind("an-unusually", 0) == 0)
      shortened = &t;
  ASSERT_NE(shortened, nullptr);
  ASSERT_EQ(shortened->text.substr(shortened->text.size() - 3), ELLIPSIS);
  const PngImage image = shown(p, "short");
  const Rgb fill = p.sectors[shortened->sector].fill;
  // The ellipsis is the last em of the text: three dots on the baseline, nothing above.
  const double end = 0.5 * shortened->width / shortened->fontSize;
  EXPECT_GT(inkIn(image, *shortened, fill, end - 0.85, end - 0.15, 0.12, 0.28), 3);
  EXPECT_EQ(inkIn(image, *shortened, fill, end - 0.85, end - 0.15, -0.45, -0.05), 0);
  // The letters before it reach above the baseline.
  EXPECT_GT(inkIn(image, *shortened, fill, -end, end - 1.2, -0.45, -0.05), 10);
}

TEST_P(Render, TheCentreShowsTheRootsNameAndTotalAndTheTitleIsAbove) {
  const Picture p = labelledPicture([](PictureOptions &o) { o.title = "Project files"; });
  ASSERT_EQ(p.centre.size(), 2u);
  EXPECT_EQ(p.centre[0].text, "project");
  EXPECT_EQ(p.centre[1].text, "194");
  const PngImage image = shown(p, "centre");
  const Rgb disc = p.sectors[0].fill;
  for (const PictureText &t : p.centre) {
    const double half = 0.5 * t.width / t.fontSize;
    EXPECT_GT(inkIn(image, t, disc, -half, half, -0.5, 0.5), 20) << t.text;
  }
  const double half = 0.5 * p.title.width / p.title.fontSize;
  EXPECT_GT(inkIn(image, p.title, p.theme.background, -half, half, -0.5, 0.5), 20);
  EXPECT_LT(p.title.y + p.title.fontSize, p.centreY - p.radius);
}

TEST_P(Render, ADeepChainIsCutSoThePictureFillsTheCanvas) {
  Hierarchy h;
  const int root = h.addNode("main", -1);
  h.addNode("idle", root, 1);
  int parent = root;
  for (int d = 0; d < 120; ++d)
    parent = h.addNode("f" + std::to_string(d), parent, d == 119 ? 3 : 0);
  LaidOutTree tree;
  LayoutOptions layout;
#ifdef SUNBURST_MODULE_PATH
  layout.pluginPath = SUNBURST_MODULE_PATH;
#endif
  std::string error;
  ASSERT_TRUE(layOut(std::move(h), layout, tree, error)) << error;
  PictureOptions options;
  options.width = options.height = 400;
  options.title = "";
  const Picture p = buildPicture(tree, options);
  EXPECT_LT(p.levelsDrawn, p.levelsInTree);
  const PngImage image = shown(p, "deep");
  unsigned left = image.width, right = 0, top = image.height, bottom = 0;
  for (unsigned y = 0; y < image.height; ++y)
    for (unsigned x = 0; x < image.width; ++x)
      if (difference(pixel(image, x, y), p.theme.background) > 30) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_GE(right - left + 1, 0.8 * image.width);
  EXPECT_GE(bottom - top + 1, 0.8 * image.height);
}

TEST_P(Render, AMergedRunOfThinSectorsShowsAsOne) {
  Hierarchy h;
  const int root = h.addNode("root", -1);
  h.addNode("big", root, 1e5);
  const int small = h.addNode("small", root);
  for (int i = 0; i < 5000; ++i)
    h.addNode("leaf" + std::to_string(i), small, 1);
  LaidOutTree tree;
  layOutFlat(std::move(h), tree);
  PictureOptions options;
  options.width = options.height = 400;
  options.labels = false; // the run's fill, without its "5,000 items" over it
  const Picture p = buildPicture(tree, options);
  ASSERT_EQ(p.mergedRuns, 1);
  const PictureSector *run = nullptr;
  for (const PictureSector &s : p.sectors)
    if (s.node < 0)
      run = &s;
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->items, 5000);
  EXPECT_GT((run->endAngle - run->startAngle) * run->outerRadius, 40);
  const PngImage image = shown(p, "run");
  for (double t : {0.25, 0.5, 0.75}) {
    const double angle = run->startAngle + t * (run->endAngle - run->startAngle);
    const double r = 0.5 * (run->innerRadius + run->outerRadius);
    const Rgb seen = pixel(image, p.centreX + r * std::cos(angle), p.centreY - r * std::sin(angle));
    EXPECT_LE(difference(seen, run->fill), 3) << hexColour(seen) << " for " << hexColour(run->fill);
  }
}

INSTANTIATE_TEST_SUITE_P(Viewers, Render,
                         ::testing::Values(Viewer::Chromium, Viewer::Rsvg, Viewer::CairoPng,
                                           Viewer::CairoPdf),
                         [](const auto &info) { return viewerName(info.param); });

} // namespace
