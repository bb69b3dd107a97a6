// Tests of the value-type descriptors: the vector text form read and written for both element
// kinds, the binary vector form with its exact bytes and its behaviour on damaged input, and the
// scalar host descriptors' text and binary forms.
#include "properties/SerializableType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using kel::Coord;
using kel::DoubleType;
using kel::DoubleVectorType;
using kel::LineType;
using kel::PointType;

namespace {

// Appends the in-memory bytes of `v` to `out`: the oracle for the native binary form.
template <class V> void appendBytes(std::string &out, const V &v) {
  // The bytes are the object representation, so V must be trivially copyable and any padding would
  // be copied too. Numbers come out in the byte order of the machine that runs the test, which is
  // why expected bytes are built here and not spelled out.
  char bytes[sizeof(V)];
  std::memcpy(bytes, &v, sizeof(V));
  out.append(bytes, sizeof(V));
}

// A stream buffer over a string that cannot seek and hands out at most `piece` bytes per
// refill, like a pipe: readers cannot ask it how much is left.
class OneWayBuffer : public std::streambuf {
public:
  // With pieces of 5, the first refill holds a 4-byte count and one byte of the first element, so
  // elements straddle refills and a reader has to join them. Seeking is left to the base class,
  // whose version reports failure.
  explicit OneWayBuffer(std::string data, std::size_t piece = 5)
      : data_(std::move(data)), piece_(piece) {}

protected:
  int_type underflow() override {
    // pos_ counts the bytes already handed to the get area, not those the reader has consumed. The
    // two differ until the current piece is used up.
    if (pos_ >= data_.size())
      return traits_type::eof();
    const std::size_t n = std::min(piece_, data_.size() - pos_);
    char *begin = &data_[pos_];
    // The get area points straight into data_, so the string must not be changed or reallocated
    // while a stream reads from this buffer.
    setg(begin, begin, begin + n);
    pos_ += n;
    // to_int_type keeps a byte of value 0xFF apart from end of file. A plain conversion of a
    // signed char would give -1, and the damaged count 0xFFFFFFFF would look like an empty stream.
    return traits_type::to_int_type(*begin);
  }

private:
  std::string data_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

// An allocator that remembers the largest single request, to see what a reader reserves.
template <class T> struct RecordingAllocator {
  using value_type = T;
  // One counter per T, shared by all allocator objects of that type. It keeps its maximum between
  // uses, so a test has to set it to 0 before the read it wants to measure.
  static inline std::size_t largestBytes = 0;
  RecordingAllocator() = default;
  // Containers may rebind their allocator to another type and construct it from this one. There is
  // no state to carry over.
  template <class U> RecordingAllocator(const RecordingAllocator<U> &) {}
  T *allocate(std::size_t n) {
    // Counted in bytes, not elements, so that one limit fits both element kinds. Three doubles
    // count as 24.
    largestBytes = std::max(largestBytes, n * sizeof(T));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T *p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
  // Memory obtained through one object can be released through another, since both forward to
  // std::allocator. Equality must say so, or containers would move elements one by one instead of
  // taking over a buffer.
  bool operator==(const RecordingAllocator &) const { return true; }
  bool operator!=(const RecordingAllocator &) const { return false; }
};

// What the typed suites need to know about an instantiation: its descriptor, three element
// texts with their values, and a random element.
struct DoubleKind {
  using Descriptor = DoubleVectorType;
  using Element = double;
  static std::vector<std::string> texts() { return {"1.5", "-2", "3"}; }
  static std::vector<double> values() { return {1.5, -2.0, 3.0}; }
  // The exponent is drawn separately so that magnitudes spread from tiny to about 1e13. A single
  // uniform draw over that range would hardly ever give a small number. The largest values still
  // fit in a float, which CoordKind relies on.
  static double random(std::mt19937 &rng) {
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    return mantissa(rng) * std::pow(10.0, exponent(rng));
  }
  static double wholeNumber(std::mt19937 &rng) {
    // At most six digits, so the text form's six significant digits write the number without loss.
    // A float also holds it exactly, as whole numbers up to 16777216 are exact there.
    return std::uniform_int_distribution<int>(-999999, 999999)(rng);
  }
  // Within the text form's 6 significant digits.
  static bool close(double a, double b) {
    // Rounding to six digits moves a number by at most half a unit of the sixth digit. The worst
    // relative case is near 1.00000, where that is 0.000005, or 5e-6; the extra 0.1e-6 leaves room
    // for conversion error. Two zeros pass because the comparison is <=.
    return std::fabs(a - b) <= 5.1e-6 * std::max(std::fabs(a), std::fabs(b));
  }
  // Exact comparison: a NaN would differ from itself, so the values passed here have to be
  // numbers.
  static bool same(double a, double b) { return a == b; }
};

struct CoordKind {
  using Descriptor = LineType;
  using Element = Coord;
  // The points contain the same comma that separates list elements, and the second has blanks
  // inside its parentheses. A reader that split the list at commas would fail on them.
  static std::vector<std::string> texts() { return {"(1.5,-2,3)", "( 4 , 5 ,6 )", "(7,8,-9)"}; }
  static std::vector<Coord> values() {
    return {Coord(1.5f, -2.f, 3.f), Coord(4.f, 5.f, 6.f), Coord(7.f, 8.f, -9.f)};
  }
  static Coord random(std::mt19937 &rng) {
    // The order in which the three arguments are evaluated is unspecified, so a seed does not fix
    // which component receives which draw. The tests depend on none of them in particular.
    return Coord(float(DoubleKind::random(rng)), float(DoubleKind::random(rng)),
                 float(DoubleKind::random(rng)));
  }
  static Coord wholeNumber(std::mt19937 &rng) {
    return Coord(float(DoubleKind::wholeNumber(rng)), float(DoubleKind::wholeNumber(rng)),
                 float(DoubleKind::wholeNumber(rng)));
  }
  static bool close(const Coord &a, const Coord &b) {
    // The tolerance is applied per component, because each is written with its own six digits. A
    // small component next to a large one must still be close by its own measure.
    for (std::size_t i = 0; i < 3; ++i)
      if (!DoubleKind::close(a[i], b[i]))
        return false;
    return true;
  }
  // Exact, unlike Coord's tolerant ==.
  static bool same(const Coord &a, const Coord &b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
  }
};

template <class Kind> class VectorFormTest : public ::testing::Test {
protected:
  using Descriptor = typename Kind::Descriptor;
  using Element = typename Kind::Element;
  using Value = std::vector<Element>;

  // Replaces "%1", "%2" and "%3" in `pattern` by the element texts.
  static std::string fill(std::string pattern) {
    const std::vector<std::string> texts = Kind::texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string key = "%" + std::to_string(i + 1);
      // The search starts over from the beginning after each replacement. It ends because no
      // element text contains a "%". For doubles "(%1,%2)" becomes "(1.5,-2)", for points
      // "((1.5,-2,3),( 4 , 5 ,6 ))".
      for (std::size_t at = pattern.find(key); at != std::string::npos; at = pattern.find(key))
        pattern.replace(at, key.size(), texts[i]);
    }
    return pattern;
  }
  // The elements with the given positions among the three element values.
  static Value pick(const std::vector<int> &positions) {
    // Positions count from 0 while the placeholders count from 1: pick({0, 1}) is the value that
    // "%1,%2" describes. Positions are not checked and must be 0, 1 or 2.
    const Value values = Kind::values();
    Value picked;
    for (int p : positions)
      picked.push_back(values[p]);
    return picked;
  }
  static void expectSame(const Value &expected, const Value &actual, const std::string &why) {
    // A size mismatch leaves this helper before the loop could index past the shorter vector. It
    // ends the helper alone; the calling test goes on after the failure.
    ASSERT_EQ(expected.size(), actual.size()) << why;
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(Kind::same(expected[i], actual[i])) << why << " at " << i;
  }
  static std::string binary(const Value &v) {
    std::ostringstream os;
    Descriptor::writeb(os, v);
    EXPECT_TRUE(os.good());
    return os.str();
  }
  Value randomValue(std::mt19937 &rng, std::size_t maxLength) {
    // Both bounds are included, so empty vectors occur among the random values. The parentheses
    // create that many default elements, which the loop then overwrites.
    Value v(std::uniform_int_distribution<std::size_t>(0, maxLength)(rng));
    for (Element &e : v)
      e = Kind::random(rng);
    return v;
  }
};

using Kinds = ::testing::Types<DoubleKind, CoordKind>;
// The tests below run once per kind. Their bodies reach the fixture's members through this-> or
// TestFixture because the base class depends on the type parameter.
TYPED_TEST_SUITE(VectorFormTest, Kinds);

// For refused texts `elements` stays empty and is not looked at, so the table makes no statement
// about what a failed read leaves in its target.
struct TextCase {
  const char *pattern; // %1..%3 stand for the kind's element texts
  bool accepted;
  std::vector<int> elements; // positions among the element values, when accepted
};

TYPED_TEST(VectorFormTest, FromStringAcceptsAndRefusesTheTableOfTexts) {
  // Two rules are easy to miss here. Text behind the closing parenthesis is ignored, so
  // "(%1,%2)(%3)" yields two elements. A separator must stand between two elements, so a leading,
  // doubled or trailing comma refuses the whole text, although "()" is a valid empty vector.
  const std::vector<TextCase> cases = {
      {"()", true, {}},
      {"( )", true, {}},
      {" \t\n( \n) ", true, {}},
      {"(%1)", true, {0}},
      {" (%1, %2 ,%3) ", true, {0, 1, 2}},
      {"(%1,%2)abc", true, {0, 1}},
      {"(%1,%2)(%3)", true, {0, 1}},
      {"\t(\n%1\t,\n%2\n)", true, {0, 1}},
      {"", false, {}},
      {"   ", false, {}},
      {"%1, %2", false, {}},
      {"[%1]", false, {}},
      {"(%1,,%2)", false, {}},
      {"(,%1)", false, {}},
      {"(,)", false, {}},
      {"(%1,)", false, {}},
      {"(%1 %2)", false, {}},
      {"(%1, %2", false, {}},
      {"(%1,", false, {}},
      {"(", false, {}},
      {")", false, {}},
      {"(%1, x)", false, {}},
      {"(%1; %2)", false, {}},
  };
  for (const TextCase &c : cases) {
    const std::string text = this->fill(c.pattern);
    typename TestFixture::Value v;
    EXPECT_EQ(c.accepted, TestFixture::Descriptor::fromString(v, text)) << "'" << text << "'";
    if (c.accepted)
      this->expectSame(this->pick(c.elements), v, text);
  }
}

TYPED_TEST(VectorFormTest, ReadVectorStopsRightBehindTheClosingCharacter) {
  // Blanks before the opening character are skipped, but the blank behind ")" must stay in the
  // stream. getline skips nothing, so the remainder is compared including that blank, and a caller
  // can go on parsing from there.
  std::istringstream is(this->fill("  (%1 , %2) ,rest"));
  typename TestFixture::Value v;
  ASSERT_TRUE(TestFixture::Descriptor::readVector(is, v, '(', ',', ')'));
  this->expectSame(this->pick({0, 1}), v, "prefix");
  std::string rest;
  std::getline(is, rest);
  EXPECT_EQ(" ,rest", rest);
}

TYPED_TEST(VectorFormTest, ReadVectorWithoutOpeningOrClosingCharacter) {
  // A character of 0 means that this delimiter is not expected. Without a closing character the
  // end of the input ends the list, so "(%1, %2" is complete, whereas "%1," still fails because an
  // element has to follow the comma.
  const struct {
    char opening, closing;
    const char *pattern;
    bool accepted;
    std::vector<int> elements;
  } cases[] = {
      {0, 0, "%1 , %2", true, {0, 1}},
      {0, 0, "", true, {}},
      {0, 0, "  ", true, {}},
      {0, 0, "%1,", false, {}},
      {0, 0, ",%1", false, {}},
      {0, ')', "%1, %2)", false, {}}, // no closing character without an opening one
      {0, ')', "%1, %2", false, {}},  // ends before the closing character
      {'(', 0, "(%1, %2", true, {0, 1}},
      {'(', 0, "(%1,", false, {}},
      {'(', 0, "%1", false, {}},
  };
  for (const auto &c : cases) {
    std::istringstream is(this->fill(c.pattern));
    typename TestFixture::Value v;
    // The delimiters are printed as numbers, since a char of 0 would put a zero byte into the
    // failure message.
    EXPECT_EQ(c.accepted, TestFixture::Descriptor::readVector(is, v, c.opening, ',', c.closing))
        << "'" << c.pattern << "' opening " << int(c.opening) << " closing " << int(c.closing);
    if (c.accepted)
      this->expectSame(this->pick(c.elements), v, c.pattern);
  }
}

TYPED_TEST(VectorFormTest, TextRoundTripKeepsSixSignificantDigits) {
  // The fixed seed makes a failing round repeatable with the same standard library. The
  // distributions may give other values with another one.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    const auto written = this->randomValue(rng, 12);
    const std::string text = TestFixture::Descriptor::toString(written);
    typename TestFixture::Value read;
    ASSERT_TRUE(TestFixture::Descriptor::fromString(read, text)) << text;
    // The sizes must agree before the loop, which indexes both vectors by the length of the
    // written one.
    ASSERT_EQ(written.size(), read.size()) << text;
    for (std::size_t i = 0; i < written.size(); ++i)
      EXPECT_TRUE(TypeParam::close(written[i], read[i])) << text << " at " << i;
  }
}

TYPED_TEST(VectorFormTest, TextRoundTripOfWholeNumbersIsExact) {
  std::mt19937 rng(7);
  typename TestFixture::Value written(50);
  for (auto &e : written)
    e = TypeParam::wholeNumber(rng);
  typename TestFixture::Value read;
  // Exact comparison is possible here, unlike in the test above, because whole numbers of up to
  // six digits lose nothing in the text form.
  ASSERT_TRUE(
      TestFixture::Descriptor::fromString(read, TestFixture::Descriptor::toString(written)));
  this->expectSame(written, read, "whole numbers");
}

TYPED_TEST(VectorFormTest, TextFormIgnoresTheGlobalLocale) {
  // A global locale with a decimal comma and digit grouping must change neither form.
  struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: under this locale a plain stream writes 1234567 as 1.234.567 and 1.5
    // as 1,5. In a vector the latter would read back as two elements.
    std::string do_grouping() const override { return "\3"; }
  };
  // Streams created from here on take the comma locale unless they are given another. The locale
  // object owns the facet and deletes it, so there is no matching delete.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
  const auto value = this->pick({0, 1, 2});
  const std::string text = TestFixture::Descriptor::toString(value);
  typename TestFixture::Value read;
  // The result is kept and asserted after the old locale is back. An ASSERT at this point could
  // return early and leave the comma locale in force for the tests that follow.
  const bool accepted = TestFixture::Descriptor::fromString(read, text);
  std::locale::global(previous);
  // Writing again under the restored locale must give the identical text, which also rules out
  // digit grouping and not just the decimal comma.
  EXPECT_EQ(TestFixture::Descriptor::toString(value), text);
  EXPECT_EQ(std::string::npos, text.find("1,5")) << text;
  ASSERT_TRUE(accepted) << text;
  this->expectSame(value, read, text);
}

TYPED_TEST(VectorFormTest, BinaryRoundTripThroughOneStream) {
  std::mt19937 rng(99);
  std::vector<typename TestFixture::Value> written;
  std::stringstream stream;
  for (int i = 0; i < 20; ++i) {
    written.push_back(this->randomValue(rng, 40));
    TestFixture::Descriptor::writeb(stream, written.back());
  }
  written.push_back({}); // an empty last value: its 4 bytes end the stream
  TestFixture::Descriptor::writeb(stream, written.back());
  for (const auto &expected : written) {
    // The target starts with one element, so a reader that appended instead of replacing would be
    // caught, most plainly by the empty last value.
    typename TestFixture::Value read = this->pick({2});
    ASSERT_TRUE(TestFixture::Descriptor::readb(stream, read));
    this->expectSame(expected, read, "binary round trip");
  }
  // Reading took exactly the bytes that were written. A reader that consumed too much would
  // already have broken the value after it.
  EXPECT_EQ(std::char_traits<char>::eof(), stream.peek());
}

TYPED_TEST(VectorFormTest, TruncatedBinaryInputLeavesTheValueUnchanged) {
  // Three doubles make 4 + 3 * 8 = 28 bytes, three points 4 + 3 * 12 = 40. The loop below cuts at
  // each shorter length: inside the count, inside an element, and between elements, as at 12 bytes
  // for doubles, where the data ends cleanly but two elements are missing.
  const std::string full = this->binary(this->pick({0, 1, 2}));
  const auto before = this->pick({1});
  for (bool seekable : {true, false}) {
    for (std::size_t length = 0; length < full.size(); ++length) {
      OneWayBuffer oneWay(full.substr(0, length));
      std::istringstream seekableStream(full.substr(0, length));
      std::istream oneWayStream(&oneWay);
      // Both kinds of stream matter because a reader can ask the seekable one how much is left,
      // while with the other it finds the end by running into it.
      std::istream &is = seekable ? static_cast<std::istream &>(seekableStream) : oneWayStream;
      auto value = before;
      EXPECT_FALSE(TestFixture::Descriptor::readb(is, value))
          << length << " bytes, seekable " << seekable;
      this->expectSame(before, value, "after a short read");
    }
    // The uncut bytes must be accepted from both streams. Otherwise the refusals above could come
    // from the kind of stream and not from the missing bytes.
    OneWayBuffer oneWay(full);
    std::istringstream seekableStream(full);
    std::istream oneWayStream(&oneWay);
    auto value = before;
    EXPECT_TRUE(TestFixture::Descriptor::readb(
        seekable ? static_cast<std::istream &>(seekableStream) : oneWayStream, value));
    this->expectSame(this->pick({0, 1, 2}), value, "complete input");
  }
}

TYPED_TEST(VectorFormTest, DamagedCountFailsWithoutReservingForMissingElements) {
  // The count announces 4294967295 elements, followed by three bytes, which is less than a single
  // element of either kind.
  std::string damaged;
  appendBytes(damaged, std::uint32_t(0xFFFFFFFFu));
  damaged += "abc";
  using Recording = RecordingAllocator<typename TestFixture::Element>;
  for (bool seekable : {true, false}) {
    OneWayBuffer oneWay(damaged);
    std::istringstream seekableStream(damaged);
    std::istream oneWayStream(&oneWay);
    std::istream &is = seekable ? static_cast<std::istream &>(seekableStream) : oneWayStream;
    std::uint32_t count = 0;
    ASSERT_TRUE(kel::binary::readCount(is, count));
    ASSERT_EQ(0xFFFFFFFFu, count);
    // Reset in each round, as the counter is shared and would otherwise carry the seekable round's
    // maximum into the one-way round.
    Recording::largestBytes = 0;
    std::vector<typename TestFixture::Element, Recording> buffer;
    EXPECT_FALSE(kel::binary::readItems(is, count, buffer)) << "seekable " << seekable;
    // The limit is 1048576 bytes. Reserving for the announced count would request about 34 GB for
    // doubles. The one-way stream cannot reveal that three bytes remain, so its buffer may grow
    // only as data arrives.
    EXPECT_LE(Recording::largestBytes, std::size_t(1) << 20) << "seekable " << seekable;

    // The descriptor itself refuses the same bytes and keeps the value.
    std::istringstream again(damaged);
    auto value = this->pick({0});
    EXPECT_FALSE(TestFixture::Descriptor::readb(again, value));
    this->expectSame(this->pick({0}), value, "after a damaged count");
  }
}

TYPED_TEST(VectorFormTest, SizesAndNames) {
  // A size of 0 stands for "no fixed size", as the encoded length depends on the number of
  // elements. checkBinaryForm uses the same convention to skip its size check.
  EXPECT_EQ(0u, TestFixture::Descriptor::valueSize());
  EXPECT_TRUE(TestFixture::Descriptor::defaultValue().empty());
  EXPECT_EQ("()", TestFixture::Descriptor::toString(TestFixture::Descriptor::defaultValue()));
}

// --- Instantiation-specific forms ----------------------------------------------------------------

TEST(DoubleVectorForm, ToStringWritesSixSignificantDigits) {
  // Numbers switch to exponent form below 0.0001 and from 1000000 upwards: 123456 stays plain
  // while 1234567 is rounded to 1.23457e+06. The sum 0.1 + 0.2 is slightly above 0.3 in binary,
  // and six digits hide that.
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::vector<double> value;
    const char *text;
  } cases[] = {
      {{}, "()"},
      {{1.5, -2, 0.0000001, 1234567}, "(1.5, -2, 1e-07, 1.23457e+06)"},
      {{0.0001, 123456, 0.1 + 0.2}, "(0.0001, 123456, 0.3)"},
      {{inf, -inf, std::numeric_limits<double>::quiet_NaN()}, "(inf, -inf, nan)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.text, DoubleVectorType::toString(c.value));
}

TEST(DoubleVectorForm, NonFiniteElementsReadBack) {
  std::vector<double> v;
  ASSERT_TRUE(DoubleVectorType::fromString(v, "(inf, -inf, nan, -nan, Infinity, +2)"));
  ASSERT_EQ(6u, v.size());
  EXPECT_EQ(std::numeric_limits<double>::infinity(), v[0]);
  EXPECT_EQ(-std::numeric_limits<double>::infinity(), v[1]);
  // NaN compares unequal to itself, so isnan is needed here. The sign of "-nan" is accepted but
  // not checked.
  EXPECT_TRUE(std::isnan(v[2]));
  EXPECT_TRUE(std::isnan(v[3]));
  EXPECT_EQ(std::numeric_limits<double>::infinity(), v[4]);
  EXPECT_EQ(2.0, v[5]);
}

TEST(DoubleVectorForm, ElementsTheNumberReaderRefuses) {
  // The texts cover an exponent without digits, a sign or point without digits, incomplete or
  // overlong words, a magnitude beyond double's range of about 1.8e308, and hexadecimal notation.
  // A reader that stopped at the longest valid prefix would also fail, since "0x10" would leave
  // "x10" where "," or ")" must follow.
  for (const char *text :
       {"(1e)", "(1e+, 2)", "(.)", "(-)", "(in)", "(nana)", "(1e999)", "(0x10)"}) {
    std::vector<double> v;
    EXPECT_FALSE(DoubleVectorType::fromString(v, text)) << text;
  }
}

TEST(CoordVectorForm, ToStringWritesPointsWithoutBlanks) {
  EXPECT_EQ("()", LineType::toString({}));
  // A blank follows the comma between two points, but not the commas within a point.
  EXPECT_EQ("((1,2,3), (0.5,0,-1))", LineType::toString({Coord(1, 2, 3), Coord(0.5f, 0, -1)}));
  EXPECT_EQ("((1.23457e+06,1e-07,-0.25))", LineType::toString({Coord(1234567.f, 1e-7f, -0.25f)}));
}

TEST(CoordVectorForm, ElementsMustBePointsInParentheses) {
  // The last case, 1e39, fits a double but exceeds the largest float, about 3.4e38. The component
  // must be refused and not turned into infinity.
  const struct {
    const char *text;
    bool accepted;
  } cases[] = {
      {"((1,2,3), (4,5,6))", true},
      {"( ( 1 , 2 , 3 ) ,(4,5,6) )", true},
      {"(1,2,3)", false},          // the first element does not begin with "("
      {"((1,2,3), 4)", false},     // nor does the second
      {"((1,2), (4,5,6))", false}, // a point has three components
      {"((1,2,3,4))", false},
      {"((1;2;3))", false},
      {"((1,2,3)(4,5,6))", false},      // no separator between two points
      {"((1,2,3), (4,5,1e39))", false}, // beyond single precision
  };
  for (const auto &c : cases) {
    std::vector<Coord> v;
    EXPECT_EQ(c.accepted, LineType::fromString(v, c.text)) << c.text;
    if (c.accepted) {
      // Both accepted texts describe the same two points, so the expected values can be written
      // out here. A new accepted case with other points would need its own expectation.
      ASSERT_EQ(2u, v.size()) << c.text;
      EXPECT_TRUE(CoordKind::same(Coord(1, 2, 3), v[0]));
      EXPECT_TRUE(CoordKind::same(Coord(4, 5, 6), v[1]));
    }
  }
}

// An element reader that takes a bare number as a point on the x axis, so that only the
// descriptor's own rule can refuse elements that do not begin with "(".
struct BareNumberPoint {
  static bool read(std::istream &is, Coord &c) {
    double x = 0;
    // On failure the function returns before touching `c`, so the caller's point keeps its value.
    if (!DoubleType::read(is, x))
      return false;
    c = Coord(float(x), 0.f, 0.f);
    return true;
  }
  static const std::string &typeName() { return PointType::typeName(); }
};

TEST(CoordVectorForm, PointElementsMustOpenWithAParenthesisWhateverTheElementReader) {
  std::vector<Coord> v;
  // The two lines differ only in the last template argument: with 1 the bare "1" is refused, with
  // 0 it reaches the element reader. The extra parentheses keep the macro from splitting its
  // arguments at the template's commas.
  EXPECT_FALSE((kel::SerializableVectorType<Coord, BareNumberPoint, 1>::fromString(v, "(1, 2)")));
  EXPECT_TRUE((kel::SerializableVectorType<Coord, BareNumberPoint, 0>::fromString(v, "(1, 2)")));
  EXPECT_EQ(2u, v.size());
}

TEST(VectorBinaryForm, ExactBytes) {
  std::string empty;
  appendBytes(empty, std::uint32_t(0));
  // Checks the expected bytes themselves: a zero count is four zero bytes in either byte order.
  EXPECT_EQ(std::string(4, '\0'), empty);

  std::string twoDoubles;
  appendBytes(twoDoubles, std::uint32_t(2));
  appendBytes(twoDoubles, 1.0);
  appendBytes(twoDoubles, 2.0);

  std::string onePoint;
  appendBytes(onePoint, std::uint32_t(1));
  appendBytes(onePoint, 1.0f);
  appendBytes(onePoint, 2.0f);
  appendBytes(onePoint, 3.0f);

  // The descriptor object is passed just for its type; decltype recovers it so that the static
  // writeb can be called for both vector types.
  const auto written = [](auto descriptor, const auto &value) {
    std::ostringstream os;
    decltype(descriptor)::writeb(os, value);
    return os.str();
  };
  EXPECT_EQ(empty, written(DoubleVectorType(), std::vector<double>{}));
  EXPECT_EQ(empty, written(LineType(), std::vector<Coord>{}));
  // 4 bytes of count and 2 * 8 of doubles give 20. One point gives 4 + 3 * 4 = 16, so neither form
  // has padding between the count and the elements.
  EXPECT_EQ(20u, twoDoubles.size());
  EXPECT_EQ(twoDoubles, written(DoubleVectorType(), std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(16u, onePoint.size());
  EXPECT_EQ(onePoint, written(LineType(), std::vector<Coord>{Coord(1, 2, 3)}));
}

TEST(VectorBinaryForm, BytesLeftIsMeasuredFromTheReadPosition) {
  std::istringstream seekable("0123456789");
  seekable.ignore(3);
  // Ten characters less the three ignored leave 7. Measuring may move the read position, so the
  // next check makes sure that it was put back.
  EXPECT_EQ(7, kel::binary::bytesLeft(seekable));
  EXPECT_EQ('3', seekable.get()) << "the read position is kept";

  OneWayBuffer buffer("0123456789");
  std::istream oneWay(&buffer);
  oneWay.ignore(3);
  // -1 means that the amount is unknown, which callers must keep apart from 0. The failed attempt
  // must not leave an error state on the stream either, or the read that follows would return
  // nothing.
  EXPECT_EQ(-1, kel::binary::bytesLeft(oneWay));
  EXPECT_TRUE(oneWay.good());
  EXPECT_EQ('3', oneWay.get());
}

TEST(VectorBinaryForm, SmallValuesAreReadWithoutSeeking) {
  // Seeking drops a file stream's buffer; small values must not pay a refill each.
  struct SeekCountingBuffer : std::stringbuf {
    using std::stringbuf::stringbuf;
    int seeks = 0;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override {
      // Position queries and relative seeks on the stream end up in this function. It counts them
      // and then lets the base class do the work, so the stream behaves as usual.
      ++seeks;
      return std::stringbuf::seekoff(off, dir, which);
    }
  };
  std::ostringstream os;
  // Lengths run from 0 to 99 elements, so the largest value takes 4 + 99 * 8 = 796 bytes.
  for (int i = 0; i < 100; ++i)
    DoubleVectorType::writeb(os, std::vector<double>(i, 0.5));
  SeekCountingBuffer buffer(os.str());
  std::istream is(&buffer);
  std::vector<double> v;
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(DoubleVectorType::readb(is, v));
  EXPECT_EQ(0, buffer.seeks);
  // The last vector has 99 elements, which shows that the values were really read in sequence and
  // the zero count of seeks is not due to reads that did nothing.
  EXPECT_EQ(99u, v.size());
}

// --- Scalar host descriptors -------------------------------------------------------------------

TEST(ScalarTypes, TextForms) {
  double d = 0;
  EXPECT_EQ("1.23457e+06", DoubleType::toString(1234567));
  EXPECT_TRUE(DoubleType::fromString(d, " -2.5e3 "));
  EXPECT_EQ(-2500.0, d);
  // Blanks around a number are accepted, but anything else behind it is not: "1 2" fails. This is
  // stricter than the vector form, which ignores text after its closing parenthesis.
  for (const char *bad : {"", "1.5x", "1 2", "x"})
    EXPECT_FALSE(DoubleType::fromString(d, bad)) << bad;

  int i = 0;
  EXPECT_EQ("-42", kel::IntegerType::toString(-42));
  // The smallest int has no positive counterpart, so a reader that parsed the digits first and
  // negated afterwards would overflow. 2147483648, one above the largest int, is refused below.
  EXPECT_TRUE(kel::IntegerType::fromString(i, "-2147483648"));
  EXPECT_EQ(std::numeric_limits<int>::min(), i);
  EXPECT_TRUE(kel::IntegerType::fromString(i, "+7"));
  EXPECT_EQ(7, i);
  for (const char *bad : {"2147483648", "1.5", "", "seven"})
    EXPECT_FALSE(kel::IntegerType::fromString(i, bad)) << bad;

  Coord c;
  EXPECT_EQ("(0.5,0,-1)", PointType::toString(Coord(0.5f, 0, -1)));
  EXPECT_TRUE(PointType::fromString(c, " ( 1 ,2, 3 ) "));
  EXPECT_TRUE(CoordKind::same(Coord(1, 2, 3), c));
  for (const char *bad : {"(1,2)", "1,2,3", "(1,2,3", "(1,2,3)x"})
    EXPECT_FALSE(PointType::fromString(c, bad)) << bad;

  kel::Size s;
  EXPECT_EQ("(1,1,1)", kel::SizeType::toString(kel::SizeType::defaultValue()));
  EXPECT_TRUE(kel::SizeType::fromString(s, "(2,3,4)"));
  EXPECT_EQ(3.0f, s.height());

  std::string text;
  // Strings are taken as they stand. Blanks at both ends, parentheses and commas survive in both
  // directions, unlike in the other scalar forms, where outer blanks are dropped.
  EXPECT_TRUE(kel::StringType::fromString(text, " a (b), c "));
  EXPECT_EQ(" a (b), c ", text);
  EXPECT_EQ(" a (b), c ", kel::StringType::toString(text));
}

TEST(ScalarTypes, BooleansAreWrittenInLowerCaseAndReadInAnyCase) {
  EXPECT_EQ("true", kel::BooleanType::toString(true));
  EXPECT_EQ("false", kel::BooleanType::toString(false));
  const struct {
    const char *text;
    bool accepted;
    bool value;
  } cases[] = {
      {"true", true, true},         {"True", true, true},        {"TRUE", true, true},
      {"tRUE", true, true},         {" true ", true, true},      {"false", true, false},
      {"False", true, false},       {"FALSE", true, false},      {"fALSE", true, false},
      {"tru", false, false},        {"falsehood", false, false}, {"1", false, false},
      {"0", false, false},          {"yes", false, false},       {"", false, false},
      {"true false", false, false},
  };
  for (const auto &c : cases) {
    // The target starts with the opposite of the expected value, so a reader that reported success
    // without storing anything would be noticed.
    bool b = !c.value;
    EXPECT_EQ(c.accepted, kel::BooleanType::fromString(b, c.text)) << c.text;
    if (c.accepted) {
      EXPECT_EQ(c.value, b) << c.text;
    }
  }
  // Reading at a stream position stops right behind the word.
  std::istringstream is("FALSE,true");
  bool b = true;
  ASSERT_TRUE(kel::BooleanType::read(is, b));
  EXPECT_FALSE(b);
  EXPECT_EQ(',', is.peek());
}

TEST(ScalarTypes, ElementReadersStopRightBehindTheElement) {
  std::istringstream numbers(" 1.5,-2e1)");
  double d = 0;
  ASSERT_TRUE(DoubleType::read(numbers, d));
  EXPECT_EQ(1.5, d);
  // get() both checks the delimiter and consumes it, which places the stream at the next number.
  EXPECT_EQ(',', numbers.get());
  ASSERT_TRUE(DoubleType::read(numbers, d));
  EXPECT_EQ(-20.0, d);
  EXPECT_EQ(')', numbers.get());

  std::istringstream points("(1,2,3), (4,5,6)");
  Coord c;
  ASSERT_TRUE(PointType::read(points, c));
  EXPECT_EQ(',', points.get());

  std::istringstream empty("   ");
  EXPECT_FALSE(DoubleType::read(empty, d));
  // The value is still the one from the second read above: input of nothing but blanks fails
  // without resetting the target.
  EXPECT_EQ(-20.0, d);
}

// Writes `value`, checks the size against valueSize(), reads it back and checks that every
// shorter input is refused with the target unchanged.
template <class Descriptor, class Same>
void checkBinaryForm(const typename Descriptor::RealType &value,
                     const typename Descriptor::RealType &other, Same same) {
  // `other` has to differ from `value` under `same`; otherwise neither a successful read nor an
  // untouched target could be told apart. The comparison is a parameter because Coord's own == is
  // tolerant and would hide small errors.
  std::ostringstream os;
  Descriptor::writeb(os, value);
  const std::string bytes = os.str();
  if (Descriptor::valueSize() != 0) {
    EXPECT_EQ(Descriptor::valueSize(), bytes.size()) << Descriptor::typeName();
  }
  std::istringstream is(bytes);
  auto read = other;
  ASSERT_TRUE(Descriptor::readb(is, read)) << Descriptor::typeName();
  EXPECT_TRUE(same(value, read)) << Descriptor::typeName();
  // The full length is excluded, as that is the accepted case checked above. For a double this
  // makes eight refused inputs, from 0 to 7 bytes.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::istringstream shortStream(bytes.substr(0, length));
    auto unchanged = other;
    EXPECT_FALSE(Descriptor::readb(shortStream, unchanged)) << Descriptor::typeName() << length;
    EXPECT_TRUE(same(other, unchanged)) << Descriptor::typeName() << length;
  }
}

TEST(ScalarTypes, BinaryForms) {
  const auto equal = [](const auto &a, const auto &b) { return a == b; };
  checkBinaryForm<DoubleType>(-0.125, 7.0, equal);
  checkBinaryForm<kel::IntegerType>(-123456, 9, equal);
  checkBinaryForm<kel::BooleanType>(true, false, equal);
  checkBinaryForm<PointType>(Coord(1, -2, 3.5f), Coord(9, 9, 9), CoordKind::same);
  checkBinaryForm<kel::SizeType>(kel::Size(1, 2, 3), kel::Size(7, 7, 7), CoordKind::same);
  // The explicit length keeps the zero byte in the middle; built from the bare literal, the string
  // would end after "a". It shows that the binary form does not treat a zero byte as the end.
  checkBinaryForm<kel::StringType>(std::string("a\0b", 3), std::string("keep"), equal);
  checkBinaryForm<kel::StringType>(std::string(), std::string("keep"), equal);

  std::string point;
  // A point on its own is written without a count, so its bytes are exactly those of the Coord in
  // memory.
  appendBytes(point, Coord(1, 2, 3));
  std::ostringstream os;
  PointType::writeb(os, Coord(1, 2, 3));
  EXPECT_EQ(point, os.str());
}

TEST(ScalarTypes, TypeNames) {
  EXPECT_EQ("double", DoubleType::typeName());
  EXPECT_EQ("int", kel::IntegerType::typeName());
  EXPECT_EQ("bool", kel::BooleanType::typeName());
  EXPECT_EQ("coord", PointType::typeName());
  EXPECT_EQ("size", kel::SizeType::typeName());
  EXPECT_EQ("string", kel::StringType::typeName());
  // The vector names wrap the element's name, so LineType reports "vector<coord>" and not a name
  // of its own.
  EXPECT_EQ("vector<double>", DoubleVectorType::typeName());
  EXPECT_EQ("vector<coord>", LineType::typeName());
}

} // namespace
