// TextOutput: number formatting and chunked writing.
#include "write/TextOutput.h"
#include "write/OutputSet.h"

#include "support/FileText.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

using namespace sunburst_cli;

namespace {

// `text` is the exact result expected for `value` at no more than `decimals` places. The count may
// be negative or larger than the digits available: -4 places turn 2.0 into "2", and 40 places
// leave 7.25 as it is.
struct NumberCase {
  double value;
  int decimals;
  const char *text;
};

TEST(FormatNumber, DropsTrailingZerosAndNegativeZero) {
  // The sign goes only when rounding leaves zero: -0.001 at two places gives "0", while -0.05
  // keeps its minus. Zeros before the point stay, so 100.0 is "100".
  const NumberCase cases[] = {
      {10.0, 2, "10"},
      {-2.5, 2, "-2.5"},
      {1.0 / 3, 2, "0.33"},
      {-0.001, 2, "0"},
      {-0.0, 3, "0"},
      {123456.789, 0, "123457"},
      {0.125, 3, "0.125"},
      {-15.0004, 3, "-15"},
      {1e-7, 17, "0.0000001"},
      {2.0, -4, "2"},
      {7.25, 40, "7.25"},
      {100.0, 1, "100"},
      {-0.05, 2, "-0.05"},
      {0.995, 1, "1"},
      {-9.9999, 3, "-10"},
      {0.000123, 4, "0.0001"},
      {12.3456, 3, "12.346"},
      {-7.0, 0, "-7"},
      {1234.5678, 10, "1234.5678"},
      // Beyond what a scaled 64-bit integer holds: the slow path.
      {3e15, 2, "3000000000000000"},
      {-4.5e20, 1, "-450000000000000000000"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formatNumber(c.value, c.decimals), c.text)
        << c.value << " with " << c.decimals << " decimals";
}

TEST(FormatNumber, NonFiniteAndHugeValues) {
  EXPECT_EQ(formatNumber(std::nan(""), 2), "nan");
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity(), 2), "inf");
  EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity(), 2), "-inf");
  // The largest double is a whole number near 1.8e308, so the 17 places asked for add nothing.
  const std::string huge = formatNumber(-std::numeric_limits<double>::max(), 17);
  EXPECT_EQ(huge.size(), 310u); // sign and 309 digits, no fraction
  EXPECT_EQ(huge.substr(0, 5), "-1797");
}

TEST(TextOutput, SmallChunksStillWriteEverythingInOrder) {
  const sunburst_test::ScratchFolder scratch;
  const std::string target = scratch.file("out.txt");
  std::string expected;
  {
    OutputSet set;
    OutputFile &file = set.add(target);
    std::string error;
    ASSERT_TRUE(set.open(error)) << error;
    {
      // Lines grow to about 15 characters, so with 16 as the chunk size the chunk borders fall
      // inside them. No flush is called: what `out` still holds must reach `file` when this block
      // ends, before the commit.
      TextOutput out(file, 16);
      for (int i = 0; i < 500; ++i) {
        out << "n" << ' ';
        // Starts at -7, so a negative integer is written too.
        out.integer(i * 1001LL - 7);
        out << ',';
        out.number(i / 8.0, 2);
        out << '\n';
        expected += "n " + std::to_string(i * 1001LL - 7) + "," + formatNumber(i / 8.0, 2) + "\n";
      }
    }
    ASSERT_TRUE(set.commit(error)) << error;
  }
  EXPECT_EQ(sunburst_test::fileText(target), expected);
}

} // namespace
