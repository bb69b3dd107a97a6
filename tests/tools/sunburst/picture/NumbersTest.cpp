// Sizes and shares as tooltips and the centre show them.
#include "picture/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sunburst_cli;

namespace {

// A byte size moves up a unit by 1024 at a time: 117386851 / 1024 / 1024 is 111.95 before
// rounding. One byte short of a MiB would round to 1024.0 KiB, so the table expects the next unit,
// 1.0 MiB.
TEST(Numbers, SizesInTheirUnits) {
  const struct {
    double value;
    SizeUnit unit;
    const char *text;
  } cases[] = {
      {0, SizeUnit::Plain, "0"},
      {999, SizeUnit::Plain, "999"},
      {1234567, SizeUnit::Plain, "1,234,567"},
      {-1234, SizeUnit::Plain, "-1,234"},
      {1234.5, SizeUnit::Plain, "1,234.5"},
      {0.00123456, SizeUnit::Plain, "0.00123"},
      {117386851, SizeUnit::Plain, "117,386,851"},
      {1, SizeUnit::Samples, "1 sample"},
      {12345, SizeUnit::Samples, "12,345 samples"},
      {980, SizeUnit::Bytes, "980 B"},
      {1023, SizeUnit::Bytes, "1,023 B"},
      {1024, SizeUnit::Bytes, "1.0 KiB"},
      {117386851, SizeUnit::Bytes, "111.9 MiB"},
      {1.2 * 1024 * 1024 * 1024, SizeUnit::Bytes, "1.2 GiB"},
      {1024.0 * 1024 - 1, SizeUnit::Bytes, "1.0 MiB"},
      {5e18, SizeUnit::Bytes, "4.3 EiB"},
      // Ties in binary round to even, as printf rounds them.
      {1.0625, SizeUnit::Plain, "1.062"},
      {1.1875, SizeUnit::Plain, "1.188"},
      {0.03125, SizeUnit::Plain, "0.0312"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formatSize(c.value, c.unit), c.text) << c.value;
  // Beyond the largest unit the number grows instead, unit and all.
  const std::string huge = formatSize(1e300, SizeUnit::Bytes);
  // 1e300 / 2^60 is about 8.7e281, a whole part of 282 digits. The exact length also shows that no
  // group commas are put into it.
  EXPECT_EQ(huge.substr(huge.size() - 6), ".0 EiB");
  EXPECT_EQ(huge.size(), 288u); // 282 digits and ".0 EiB"
  EXPECT_EQ(groupedNumber(NAN), "nan");
  EXPECT_EQ(groupedNumber(-INFINITY), "-inf");
}

// Shares never gain an exponent, and 99.999% must not round up to a false 100%. The last two rows
// are ties at three digits: 12.25 goes down to the even 12.2, 0.1875 up to 0.188.
TEST(Numbers, SharesKeepTheirDigits) {
  const struct {
    double part, whole;
    const char *text;
  } cases[] = {
      {1, 1, "100%"},
      {0, 5, "0%"},
      {1, 8, "12.5%"},
      {1, 3, "33.3%"},
      {2, 3, "66.7%"},
      {327, 10000, "3.27%"},
      {42, 1e6, "0.0042%"},
      {1, 1e12, "0.0000000001%"},
      {99999, 100000, "99.999%"},
      {1, 1e30, "0.0000000000000000000000000001%"},
      {49, 400, "12.2%"},
      {3, 1600, "0.188%"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formatShare(c.part, c.whole), c.text) << c.part << " of " << c.whole;
  // With a whole of zero there is no share to tell, so the text is empty.
  EXPECT_EQ(formatShare(1, 0), "");
}

} // namespace
