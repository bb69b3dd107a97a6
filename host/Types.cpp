// Text and binary forms of the host's scalar value types. Text is read with a small scanner
// and std::from_chars so that neither the stream's nor the global locale changes what is read.
#include "Types.h"

#include "BinaryReading.h"
#include "StreamedText.h"

#include <charconv>
#include <cstdint>
#include <istream>
#include <iterator>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <system_error>
#include <type_traits>

namespace kel {
namespace {

using Traits = std::char_traits<char>;

bool isBlank(int ch) {
  return ch != Traits::eof() && std::isspace(Traits::to_char_type(ch), std::locale::classic());
}

bool isDigit(int ch) {
  return ch >= '0' && ch <= '9';
}

// Marks a failed text read the way stream extraction does, and reports it.
bool failed(std::istream &is) {
  is.setstate(std::ios_base::failbit);
  return false;
}

void skipBlanks(std::istream &is) {
  while (isBlank(is.peek()))
    is.get();
}

// Consumes the next character into `token` when `accept` likes it.
template <class Accept> bool take(std::istream &is, std::string &token, Accept accept) {
  const int ch = is.peek();
  if (ch == Traits::eof() || !accept(ch))
    return false;
  token += Traits::to_char_type(is.get());
  return true;
}

// Consumes `word` (lower case) ignoring case; false as soon as a character differs.
bool takeWord(std::istream &is, std::string &token, const char *word) {
  for (; *word != '\0'; ++word) {
    const char expected = *word;
    if (!take(is, token,
              [expected](int ch) { return ch == expected || ch == expected - 'a' + 'A'; }))
      return false;
  }
  return true;
}

unsigned takeDigits(std::istream &is, std::string &token) {
  unsigned n = 0;
  while (take(is, token, isDigit))
    ++n;
  return n;
}

// Scans one number at the stream position into `token`: an optional sign, then digits with,
// when `real`, an optional fraction and exponent, or "inf", "infinity" or "nan". Leading
// blanks are skipped; a leading "+" is dropped. False when no well-formed number starts here.
bool scanNumber(std::istream &is, std::string &token, bool real) {
  skipBlanks(is);
  token.clear();
  if (take(is, token, [](int ch) { return ch == '+' || ch == '-'; }) && token == "+")
    token.clear(); // from_chars takes no plus sign
  if (real) {
    const int ch = is.peek();
    if (ch == 'i' || ch == 'I') {
      if (!takeWord(is, token, "inf"))
        return false;
      const int next = is.peek();
      return (next != 'i' && next != 'I') || takeWord(is, token, "inity");
    }
    if (ch == 'n' || ch == 'N')
      return takeWord(is, token, "nan");
  }
  unsigned digits = takeDigits(is, token);
  if (real && take(is, token, [](int ch) { return ch == '.'; }))
    digits += takeDigits(is, token);
  if (digits == 0)
    return false;
  if (real && take(is, token, [](int ch) { return ch == 'e' || ch == 'E'; })) {
    take(is, token, [](int ch) { return ch == '+' || ch == '-'; });
    if (takeDigits(is, token) == 0)
      return false;
  }
  return true;
}

// Reads one number of type N; values out of N's range are refused.
template <class N> bool readNumber(std::istream &is, N &v) {
  std::string token;
  if (!scanNumber(is, token, std::is_floating_point<N>::value))
    return failed(is);
  N value{};
  const char *end = token.data() + token.size();
  const std::from_chars_result r = std::from_chars(token.data(), end, value);
  if (r.ec != std::errc() || r.ptr != end)
    return failed(is);
  v = value;
  return true;
}

// Expects `c` as the next character that is not blank.
bool expect(std::istream &is, char c) {
  skipBlanks(is);
  if (is.peek() != Traits::to_int_type(c))
    return false;
  is.get();
  return true;
}

// Reads "(a,b,c)" with blanks allowed around every token.
template <class Triple> bool readTriple(std::istream &is, Triple &v) {
  Triple read;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!expect(is, i == 0 ? '(' : ','))
      return failed(is);
    float component = 0.0f;
    if (!readNumber(is, component))
      return false;
    read[i] = component;
  }
  if (!expect(is, ')'))
    return failed(is);
  v = read;
  return true;
}

// fromString for a descriptor whose `read` reads one value: the whole text, blanks around it
// allowed, must be that value.
template <class Descriptor>
bool wholeText(typename Descriptor::RealType &v, const std::string &text) {
  std::istringstream is(text);
  typename Descriptor::RealType read;
  if (!Descriptor::read(is, read))
    return false;
  skipBlanks(is);
  if (is.peek() != Traits::eof())
    return false;
  v = read;
  return true;
}

// The text a classic-locale stream writes for v (kel::appendStreamed).
template <class V> std::string streamed(const V &v) {
  std::string text;
  appendStreamed(text, v);
  return text;
}

template <class V> void writeRaw(std::ostream &os, const V &v) {
  static_assert(std::is_trivially_copyable<V>::value, "written as raw bytes");
  os.write(reinterpret_cast<const char *>(&v), sizeof v);
}

template <class V> bool readRaw(std::istream &is, V &v) {
  static_assert(std::is_trivially_copyable<V>::value, "read as raw bytes");
  V read;
  if (!is.read(reinterpret_cast<char *>(&read), sizeof read))
    return false;
  v = read;
  return true;
}

static_assert(sizeof(Coord) == 12 && sizeof(Size) == 12, "points are three packed floats");

} // namespace

// --- DoubleType -------------------------------------------------------------------------------
std::string DoubleType::toString(const RealType &v) {
  return streamed(v);
}
bool DoubleType::fromString(RealType &v, const std::string &text) {
  return wholeText<DoubleType>(v, text);
}
bool DoubleType::read(std::istream &is, RealType &v) {
  return readNumber(is, v);
}
void DoubleType::writeb(std::ostream &os, const RealType &v) {
  writeRaw(os, v);
}
bool DoubleType::readb(std::istream &is, RealType &v) {
  return readRaw(is, v);
}
const std::string &DoubleType::typeName() {
  static const std::string name = "double";
  return name;
}

// --- IntegerType ------------------------------------------------------------------------------
std::string IntegerType::toString(const RealType &v) {
  return std::to_string(v);
}
bool IntegerType::fromString(RealType &v, const std::string &text) {
  return wholeText<IntegerType>(v, text);
}
bool IntegerType::read(std::istream &is, RealType &v) {
  return readNumber(is, v);
}
void IntegerType::writeb(std::ostream &os, const RealType &v) {
  writeRaw(os, v);
}
bool IntegerType::readb(std::istream &is, RealType &v) {
  return readRaw(is, v);
}
const std::string &IntegerType::typeName() {
  static const std::string name = "int";
  return name;
}

// --- BooleanType ------------------------------------------------------------------------------
std::string BooleanType::toString(const RealType &v) {
  return v ? "true" : "false";
}
bool BooleanType::fromString(RealType &v, const std::string &text) {
  return wholeText<BooleanType>(v, text);
}
bool BooleanType::read(std::istream &is, RealType &v) {
  skipBlanks(is);
  std::string token;
  const int ch = is.peek();
  if ((ch == 't' || ch == 'T') && takeWord(is, token, "true")) {
    v = true;
    return true;
  }
  if ((ch == 'f' || ch == 'F') && takeWord(is, token, "false")) {
    v = false;
    return true;
  }
  return failed(is);
}
void BooleanType::writeb(std::ostream &os, const RealType &v) {
  os.put(v ? 1 : 0);
}
bool BooleanType::readb(std::istream &is, RealType &v) {
  char byte = 0;
  if (!is.get(byte))
    return false;
  v = byte != 0;
  return true;
}
const std::string &BooleanType::typeName() {
  static const std::string name = "bool";
  return name;
}

// --- PointType --------------------------------------------------------------------------------
std::string PointType::toString(const RealType &v) {
  return streamed(v);
}
bool PointType::fromString(RealType &v, const std::string &text) {
  return wholeText<PointType>(v, text);
}
bool PointType::read(std::istream &is, RealType &v) {
  return readTriple(is, v);
}
void PointType::writeb(std::ostream &os, const RealType &v) {
  writeRaw(os, v);
}
bool PointType::readb(std::istream &is, RealType &v) {
  return readRaw(is, v);
}
const std::string &PointType::typeName() {
  static const std::string name = "coord";
  return name;
}

// --- SizeType ---------------------------------------------------------------------------------
std::string SizeType::toString(const RealType &v) {
  return streamed(v);
}
bool SizeType::fromString(RealType &v, const std::string &text) {
  return wholeText<SizeType>(v, text);
}
bool SizeType::read(std::istream &is, RealType &v) {
  return readTriple(is, v);
}
void SizeType::writeb(std::ostream &os, const RealType &v) {
  writeRaw(os, v);
}
bool SizeType::readb(std::istream &is, RealType &v) {
  return readRaw(is, v);
}
const std::string &SizeType::typeName() {
  static const std::string name = "size";
  return name;
}

// --- StringType -------------------------------------------------------------------------------
bool StringType::fromString(RealType &v, const std::string &text) {
  v = text;
  return true;
}
bool StringType::read(std::istream &is, RealType &v) {
  if (!is)
    return false;
  v.assign(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
  return true;
}
void StringType::writeb(std::ostream &os, const RealType &v) {
  if (v.size() > std::numeric_limits<std::uint32_t>::max()) {
    os.setstate(std::ios_base::failbit);
    return;
  }
  const std::uint32_t length = static_cast<std::uint32_t>(v.size());
  writeRaw(os, length);
  os.write(v.data(), std::streamsize(v.size()));
}
bool StringType::readb(std::istream &is, RealType &v) {
  std::uint32_t length = 0;
  if (!binary::readCount(is, length))
    return false;
  std::string read;
  if (!binary::readItems(is, length, read))
    return false;
  v.swap(read);
  return true;
}
const std::string &StringType::typeName() {
  static const std::string name = "string";
  return name;
}

} // namespace kel
