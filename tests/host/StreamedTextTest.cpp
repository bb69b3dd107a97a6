// The stream-free text of numbers and vectors against what a classic-locale stream writes.
#include "host/StreamedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>

namespace {

// The classic locale keeps the reference text free of a global locale's decimal comma or digit
// grouping.
template <class V> std::string viaStream(const V &v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << v;
  return os.str();
}

// The text starts with a bracket so that a function that overwrites instead of appending is
// caught. The expected strings therefore begin with it too.
template <class V> std::string streamFree(const V &v) {
  std::string text = "[";
  kel::appendStreamed(text, v);
  return text;
}

TEST(StreamedText, NumbersAreWrittenAsTheStreamWritesThem) {
  // Several values sit where six significant digits change the notation: 0.0001 stays fixed but
  // 0.00001 becomes 1e-05, and 999999.5 rounds up to 1e+06.
  const double special[] = {0.0,
                            -0.0,
                            1.0,
                            -4.5,
                            123456.0,
                            1234567.0,
                            0.0001,
                            0.00001,
                            3.0616169978683830e-16,
                            999999.5,
                            9.999995,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN()};
  for (const double v : special)
    EXPECT_EQ(streamFree(v), "[" + viaStream(v)) << v;
  // Random bit patterns and values of every scale, as doubles and as the floats of a Coord.
  std::mt19937_64 random(11);
  // The fixed seed repeats the same values on each run. Even rounds take raw bits, which can also
  // give infinities, NaNs and denormals; odd rounds scale a value from -1 to 1 by a power of two
  // from -100 to 99.
  for (int k = 0; k < 200000; ++k) {
    double v;
    if (k % 2 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&v, &bits, sizeof v);
    } else {
      v = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                     static_cast<int>(random() % 200) - 100);
    }
    // ASSERT stops at the first mismatch instead of flooding the output.
    ASSERT_EQ(streamFree(v), "[" + viaStream(v)) << v;
    const float f = static_cast<float>(v);
    // A stream widens a float to double before writing it, so both sides must agree.
    ASSERT_EQ(streamFree(static_cast<double>(f)), "[" + viaStream(f)) << f;
  }
}

TEST(StreamedText, VectorsAreWrittenAsTheStreamWritesThem) {
  const kel::Coord coords[] = {kel::Coord(), kel::Coord(1.5f, -2.0f, 3.0616e-16f),
                               kel::Coord(1e30f, -0.0f, 123456.7f)};
  for (const kel::Coord &c : coords)
    EXPECT_EQ(streamFree(c), "[" + viaStream(c));
  const kel::Size size(0.25f, 7.0f, 1e-7f);
  EXPECT_EQ(streamFree(size), "[" + viaStream(size));
}

} // namespace
