// Label fitting: sizes within the limits, shortening with an ellipsis only when at least three
// characters fit, and boxes that never cross their sector's edges, over a table of sectors.
#include "picture/LabelFitting.h"
#include "picture/TextMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace sunburst_cli;

namespace {

constexpr double PI = 3.141592653589793;

// Whether the whole text box of `label` (plus `padding`) lies inside `room`, checked at points
// along its outline: a text box is a rectangle turned by the label's form at the middle angle.
bool boxInside(const FittedLabel &label, const SectorRoom &room, double padding) {
  const double height = TEXT_BOX_HEIGHT * label.fontSize;
  const double along = label.form == LabelForm::Arc ? height : label.width;
  const double across = label.form == LabelForm::Arc ? label.width : height;
  const double c = std::cos(label.angle), s = std::sin(label.angle);
  for (int k = 0; k <= 400; ++k) {
    // Walk the rectangle's four sides: x along the middle radius, y across it.
    const double t = (k % 100) / 100.0;
    double x, y;
    switch (k / 100) {
    case 0:
      x = -0.5 * along + t * along, y = -0.5 * across;
      break;
    case 1:
      x = 0.5 * along, y = -0.5 * across + t * across;
      break;
    case 2:
      x = 0.5 * along - t * along, y = 0.5 * across;
      break;
    default:
      x = -0.5 * along, y = 0.5 * across - t * across;
      break;
    }
    x += label.centreRadius;
    const double px = x * c - y * s, py = x * s + y * c;
    const double r = std::hypot(px, py);
    double angle = std::atan2(py, px);
    while (angle < room.startAngle)
      angle += 2 * PI;
    const double margin = padding - 1e-6;
    if (r < room.innerRadius + margin || r > room.outerRadius - margin)
      return false;
    if (room.endAngle - room.startAngle < 2 * PI) {
      // Distance to the nearer side edge.
      const double fromStart = r * std::sin(std::min(angle - room.startAngle, PI / 2));
      const double fromEnd = r * std::sin(std::min(room.endAngle - angle, PI / 2));
      if (angle > room.endAngle || fromStart < margin || fromEnd < margin)
        return false;
    }
  }
  return true;
}

TEST(LabelFitting, BoxesStayInsideTheirSectorsAtLegalSizes) {
  const std::vector<std::string> names = {"a",
                                          "io",
                                          "include",
                                          "linux-headers-6.1",
                                          std::string(60, 'W'),
                                          "\xE4\xB8\xAD\xE6\x96\x87"
                                          "\xE5\x90\x8D"};
  const LabelLimits limits;
  int drawn = 0, shortened = 0, radial = 0;
  for (double inner : {0.0, 20.0, 150.0, 420.0})
    for (double thickness : {8.0, 14.0, 30.0, 90.0})
      for (double span : {0.001, 0.02, 0.08, 0.3, 1.2, 2.5, 4.0, 2 * PI})
        for (double start : {-PI / 2, 0.3, 2.0, 4.1})
          for (const std::string &name : names)
            for (LabelForm preferred : {LabelForm::Arc, LabelForm::Radial}) {
              const SectorRoom room{inner, inner + thickness, start, start + span};
              const FittedLabel label = fitLabel(name, room, preferred, limits);
              if (label.fontSize == 0)
                continue;
              ++drawn;
              SCOPED_TRACE(name + " in r " + std::to_string(inner) + "+" +
                           std::to_string(thickness) + " span " + std::to_string(span));
              EXPECT_GE(label.fontSize, limits.minFontSize);
              EXPECT_LE(label.fontSize, limits.maxFontSize);
              EXPECT_TRUE(boxInside(label, room, limits.padding));
              EXPECT_GE(label.rotation, -90.001) << "upside down";
              EXPECT_LE(label.rotation, 90.001) << "upside down";
              EXPECT_NEAR(label.width, textWidth(label.text, label.fontSize), 1e-9);
              if (label.shortened) {
                ++shortened;
                EXPECT_EQ(label.fontSize, limits.minFontSize);
                EXPECT_EQ(label.text.substr(label.text.size() - 3), ELLIPSIS);
                EXPECT_GE(textLength(label.text), 4u) << "three characters and the ellipsis";
                EXPECT_EQ(name.compare(0, label.text.size() - 3,
                                       label.text.substr(0, label.text.size() - 3)),
                          0);
              } else {
                EXPECT_EQ(label.text, name);
              }
              radial += label.form == LabelForm::Radial;
            }
  // The table covers every outcome.
  EXPECT_GT(drawn, 1000);
  EXPECT_GT(shortened, 100);
  EXPECT_GT(radial, 100);
}

TEST(LabelFitting, RoomDecidesSizeFormAndShortening) {
  const LabelLimits limits;
  // A wide outer sector holds a short name at the largest size, along its arc.
  const FittedLabel wide = fitLabel("src", {300, 340, 0.2, 0.8}, LabelForm::Arc, limits);
  EXPECT_EQ(wide.text, "src");
  EXPECT_EQ(wide.form, LabelForm::Arc);
  EXPECT_EQ(wide.fontSize, limits.maxFontSize);
  // A thin deep wedge holds it along the radius, even when the arc form comes first.
  const FittedLabel thin = fitLabel("main.cpp", {300, 380, 0.2, 0.26}, LabelForm::Arc, limits);
  EXPECT_EQ(thin.text, "main.cpp");
  EXPECT_EQ(thin.form, LabelForm::Radial);
  // A name too long for the sector is shortened to what fits, at the smallest size.
  const FittedLabel longName =
      fitLabel("a-really-long-file-name.txt", {300, 340, 0.2, 0.4}, LabelForm::Arc, limits);
  EXPECT_TRUE(longName.shortened);
  EXPECT_GT(textLength(longName.text), 5u);
  // Below three characters and the ellipsis nothing is drawn; a three-letter name is never
  // shortened.
  EXPECT_EQ(fitLabel("abcdefgh", {300, 340, 0.2, 0.23}, LabelForm::Arc, limits).fontSize, 0);
  EXPECT_EQ(fitLabel("abc", {300, 312, 0.2, 0.25}, LabelForm::Arc, limits).fontSize, 0);
  EXPECT_EQ(fitLabel("", {300, 340, 0.2, 0.8}, LabelForm::Arc, limits).fontSize, 0);
}

TEST(LabelFitting, TextMetrics) {
  EXPECT_NEAR(textWidth("iiii", 10), 4 * 2.78, 1e-9);
  EXPECT_GT(textWidth("WWWW", 10), textWidth("iiii", 10) * 3);
  EXPECT_GT(textWidth("ab", 10, true), textWidth("ab", 10));
  EXPECT_NEAR(textWidth("\xE4\xB8\xAD", 10), 10, 1e-9) << "wide characters are a whole em";
  EXPECT_EQ(textLength("r\xC3\xA9sum\xC3\xA9"), 6u);
  EXPECT_EQ(textLength("\xFF\xFE"), 2u);
  EXPECT_EQ(shortenedText("r\xC3\xA9sum\xC3\xA9", 2), "r\xC3\xA9\xE2\x80\xA6");
  EXPECT_EQ(shortenedText("ab cd", 3), "ab\xE2\x80\xA6") << "no space before the ellipsis";
  // What no writer can draw becomes U+FFFD; valid text passes unchanged.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(drawableText("caf\xE9.txt"), "caf" + replacement + ".txt");
  EXPECT_EQ(drawableText("line\nbreak\x7F"), "line" + replacement + "break" + replacement);
  EXPECT_EQ(drawableText("\xC0\x80\xED\xA0\x80"), replacement + replacement);
  EXPECT_EQ(drawableText("r\xC3\xA9sum\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\x81 " + replacement),
            "r\xC3\xA9sum\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\x81 " + replacement);
  EXPECT_EQ(drawableText("\xE4\xB8"), replacement + replacement) << "a cut sequence";
}

} // namespace
