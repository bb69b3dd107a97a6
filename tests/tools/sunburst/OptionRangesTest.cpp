// Numeric options outside what they can mean are refused with one line that names the option
// and the accepted range; values inside it reach the options.
#include "Options.h"
#include "ParsedOptions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

// Each row gives the parser one option with one bad value and compares the whole of the error
// text, so a second line or a changed range fails the test. Rows are checked with EXPECT, so one
// failing row doesn't hide the others.
TEST(OptionRanges, SenselessNumbersAreRefusedNamingTheOptionAndTheRange) {
  const std::string depth = "sunburst: --max-depth wants a whole number from 0 to 2147483647, ";
  const std::string angle = "sunburst: --min-angle wants a number of degrees from 0 to 360, ";
  const struct {
    const char *option, *value;
    // The refused value is quoted with control characters escaped: a newline comes back as the two
    // characters \n, which keeps the message on one line. 2147483648 is one past the largest
    // depth, and 1e999 overflows a double.
    std::string message;
  } cases[] = {
      {"--max-depth", "-1", depth + "not '-1' (see --help)\n"},
      {"--max-depth", "2.5", depth + "not '2.5' (see --help)\n"},
      {"--max-depth", "1e3", depth + "not '1e3' (see --help)\n"},
      {"--max-depth", "2147483648", depth + "not '2147483648' (see --help)\n"},
      {"--max-depth", "", depth + "not '' (see --help)\n"},
      {"--max-depth", "3\n4", depth + "not '3\\n4' (see --help)\n"},
      {"--min-angle", "nan", angle + "not 'nan' (see --help)\n"},
      {"--min-angle", "-1", angle + "not '-1' (see --help)\n"},
      {"--min-angle", "-0.0001", angle + "not '-0.0001' (see --help)\n"},
      {"--min-angle", "360.5", angle + "not '360.5' (see --help)\n"},
      {"--min-angle", "inf", angle + "not 'inf' (see --help)\n"},
      {"--min-angle", "1e999", angle + "not '1e999' (see --help)\n"},
      {"--min-angle", "0x10", angle + "not '0x10' (see --help)\n"},
      {"--min-angle", "5deg", angle + "not '5deg' (see --help)\n"},
      {"--min-angle", "\x1b[2J", angle + "not '\\x1b[2J' (see --help)\n"},
  };
  for (const auto &c : cases) {
    const Parsed p = parse({c.option, c.value});
    EXPECT_FALSE(p.outcome.run) << c.option << " " << c.value;
    EXPECT_EQ(p.outcome.exitCode, EXIT_USAGE) << c.value;
    EXPECT_EQ(p.err, c.message);
  }
}

// The bounds themselves are accepted, and leading zeros do no harm. Each row also checks the
// option it leaves out: without --max-depth the depth is -1, which can't be typed, and without
// --min-angle the angle is 0.
TEST(OptionRanges, NumbersInsideTheRangeAreTaken) {
  const struct {
    const char *option, *value;
    int depth;
    double angle;
  } cases[] = {
      {"--max-depth", "0", 0, 0},         {"--max-depth", "2147483647", 2147483647, 0},
      {"--max-depth", "007", 7, 0},       {"--min-angle", "0", -1, 0},
      {"--min-angle", "360", -1, 360},    {"--min-angle", "2.5", -1, 2.5},
      {"--min-angle", "1e-3", -1, 0.001},
  };
  for (const auto &c : cases) {
    const Parsed p = parse({c.option, c.value});
    // A refused value ends the test here, because its options would mean nothing.
    ASSERT_TRUE(p.outcome.run) << c.value << ": " << p.err;
    EXPECT_EQ(p.options.preparation.maxDepth, c.depth) << c.value;
    EXPECT_EQ(p.options.preparation.minAngle, c.angle) << c.value;
  }
}

} // namespace
