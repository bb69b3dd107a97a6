// A tooltip's lines as formed from its figures: the share of the parent only below the root,
// the share of the whole only beside it, sizes in the tooltip's unit.
#include "picture/Picture.h"

#include <gtest/gtest.h>

using namespace sunburst_cli;

namespace {

TEST(Tooltip, LinesFollowFromTheFigures) {
  const struct {
    double size, parentSize, wholeSize;
    SizeUnit unit;
    const char *text;
  } cases[] = {
      {4, 0, 4, SizeUnit::Plain, "n\n4"},
      {1, 2, 8, SizeUnit::Plain, "n\n1\n50% of parent, 12.5% of all"},
      {1, 2, 0, SizeUnit::Plain, "n\n1\n50% of parent"},
      {0, 2, 8, SizeUnit::Samples, "n\n0 samples\n0% of parent, 0% of all"},
      {2048, 4096, 8192, SizeUnit::Bytes, "n\n2.0 KiB\n50% of parent, 25% of all"},
  };
  for (const auto &c : cases) {
    Tooltip tip;
    tip.name = "n";
    tip.size = c.size;
    tip.parentSize = c.parentSize;
    const TooltipScale scale{c.wholeSize, c.unit};
    EXPECT_EQ(tip.text(scale), c.text) << c.size << " of " << c.parentSize;
    std::string figures = "<title>";
    tip.appendFigures(figures, scale);
    EXPECT_EQ(figures, "<title>" + std::string(c.text + 1)) << "the lines after the name";
  }
}

} // namespace
