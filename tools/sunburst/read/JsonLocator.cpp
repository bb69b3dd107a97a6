// A hand-written JSON validator kept deliberately plain: one pass, an explicit stack of open
// containers, no values built. It runs only after the fast parser has refused a text. Every
// step returns whether the text is still good; the first fault is kept in fault_.
#include "read/JsonLocator.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace sunburst_cli {

namespace {

// Checks a JSON text by moving one position, pos_, forward through it until the text ends or a
// rule is broken. run() lets document() track the nesting; it hands keys to member() and other
// plain values to scalar(), which passes them on to string() or number(). Each of these starts on
// the first byte of its token and leaves pos_ just behind it, so the next step can go on from
// there. A fault is stored with the byte offset that pos_ has at that moment. A Scanner serves one
// run, since neither pos_ nor fault_ is reset.
class Scanner {
public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<JsonSyntaxError> run() {
    skipSpace();
    if (pos_ == text_.size())
      fail("the document is empty");
    else if (document()) {
      // Only blanks may follow the top-level value, so "{} x" is refused at offset 3, on the x.
      skipSpace();
      if (pos_ != text_.size())
        fail("unexpected text after the top-level value");
    }
    return fault_;
  }

private:
  enum class Open { Array, Object };

  // Records the fault at the current position; returns false, for "return fail(...)".
  bool fail(const char *what) {
    // A later call would overwrite an earlier fault, so callers must return at once after a
    // failure; that is what keeps the first one.
    fault_ = JsonSyntaxError{pos_, what};
    return false;
  }
  // Moves pos_ back first, so that the fault points at the start of a token already partly
  // consumed.
  bool failAt(std::size_t at, const char *what) {
    pos_ = at;
    return fail(what);
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  // The '\0' at the end matches no character the grammar accepts, so callers can compare without a
  // bounds check. Where the end needs its own message, atEnd() is asked instead.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  void skipSpace() {
    while (!atEnd()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
        break;
      ++pos_;
    }
  }

  // One value with everything nested in it; false after recording a fault.
  bool document() {
    // Holds the kinds of the containers still open, innermost last. Nesting costs an entry here
    // rather than a recursive call, so deep input cannot exhaust the call stack.
    std::vector<Open> open;
    // Whether a value is expected next (after '[', ',' or ':'), as opposed to a ',' or a close.
    bool wantValue = true;
    for (;;) {
      skipSpace();
      if (wantValue) {
        if (atEnd())
          return fail("unexpected end of the document, a value was expected");
        const char c = peek();
        if (c == '[' || c == '{') {
          open.push_back(c == '[' ? Open::Array : Open::Object);
          ++pos_;
          skipSpace();
          // An empty container has to be recognised here: once a value is wanted, a close is
          // refused by scalar(). That is also how "[1,]" fails, at its ']'.
          if (c == '[' && peek() == ']') {
            ++pos_;
            open.pop_back();
            wantValue = false;
          } else if (c == '{' && peek() == '}') {
            ++pos_;
            open.pop_back();
            wantValue = false;
          } else if (c == '{') {
            // Reads the first key and colon; wantValue stays true, so the next round reads the
            // member's value.
            if (!member())
              return false;
          }
          if (open.empty() && !wantValue)
            return true;
          continue;
        }
        if (!scalar())
          return false;
        wantValue = false;
        if (open.empty())
          return true;
        continue;
      }
      // After a value inside a container.
      if (atEnd()) {
        // open is not empty here, because each path that closes the outermost container or reads a
        // top-level scalar returns; back() relies on that.
        return fail(open.back() == Open::Array ? "unexpected end of the document, ']' expected"
                                               : "unexpected end of the document, '}' expected");
      }
      const char c = peek();
      if (c == ',') {
        ++pos_;
        // In an object a comma must be followed by another key, so "{"a":1,}" fails in member() at
        // the '}'.
        if (open.back() == Open::Object) {
          skipSpace();
          if (!member())
            return false;
        }
        wantValue = true;
        continue;
      }
      const char close = open.back() == Open::Array ? ']' : '}';
      if (c != close)
        return fail(open.back() == Open::Array ? "expected ',' or ']' after an array element"
                                               : "expected ',' or '}' after an object member");
      ++pos_;
      open.pop_back();
      if (open.empty())
        return true;
    }
  }

  // A member's key and colon; leaves the scanner before the member's value.
  bool member() {
    skipSpace();
    if (peek() != '"')
      return fail("expected a string key in an object");
    if (!string())
      return false;
    skipSpace();
    if (peek() != ':')
      return fail("expected ':' after an object key");
    ++pos_;
    return true;
  }

  bool scalar() {
    const char c = peek();
    if (c == '"')
      return string();
    if (c == '-' || (c >= '0' && c <= '9'))
      return number();
    for (const char *word : {"true", "false", "null"}) {
      const std::string_view w(word);
      // Only the word itself is compared. In "[truex]" the word passes and the x is then refused
      // by document(), which expects ',' or ']'.
      if (text_.substr(pos_, w.size()) == w) {
        pos_ += w.size();
        return true;
      }
    }
    return fail("expected a value (object, array, string, number, true, false or null)");
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  bool number() {
    const std::size_t start = pos_;
    bool integer = true;
    if (peek() == '-')
      ++pos_;
    if (peek() == '0') {
      // A leading 0 must stand alone: "0", "-0" and "0.5" pass, "012" is refused at its start.
      ++pos_;
      if (isDigit(peek()))
        return failAt(start, "a number may not have leading zeros");
    } else if (isDigit(peek())) {
      while (isDigit(peek()))
        ++pos_;
    } else {
      return fail("a digit was expected in a number");
    }
    if (peek() == '.') {
      integer = false;
      ++pos_;
      if (!isDigit(peek()))
        return fail("a digit was expected after the decimal point");
      while (isDigit(peek()))
        ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integer = false;
      ++pos_;
      if (peek() == '+' || peek() == '-')
        ++pos_;
      if (!isDigit(peek()))
        return fail("a digit was expected in the exponent");
      while (isDigit(peek()))
        ++pos_;
    }
    // The strto functions need a terminated string, which a view into the text does not give.
    const std::string literal(text_.substr(start, pos_ - start));
    // strtoll and strtoull set errno on overflow but do not clear it on success, so an old ERANGE
    // would be taken for a fault.
    errno = 0;
    if (integer) {
      // Integers must fit 64 bits, signed when negative.
      char *end = nullptr;
      // So -9223372036854775808 and 18446744073709551615 are the outermost integers accepted.
      if (literal[0] == '-')
        (void)std::strtoll(literal.c_str(), &end, 10);
      else
        (void)std::strtoull(literal.c_str(), &end, 10);
      if (errno == ERANGE)
        return failAt(start, "the integer does not fit in 64 bits");
    } else {
      const double v = std::strtod(literal.c_str(), nullptr);
      // Only overflow counts: 1e400 becomes infinite and is refused, while 1e-400 merely rounds
      // towards zero and passes.
      if (std::isinf(v))
        return failAt(start, "the number is too large");
    }
    return true;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u"; -1 after recording a fault.
  long unicodeEscape() {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(peek());
      if (h < 0) {
        fail("a \\u escape needs four hexadecimal digits");
        return -1;
      }
      // Each digit shifts the value by four bits: "00e9" gives 0, 0, 14, then 233.
      value = value * 16 + h;
      ++pos_;
    }
    return value;
  }

  // One UTF-8 sequence starting at pos_ (first byte >= 0x80).
  bool utf8() {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
    const unsigned char lead = b(pos_);
    std::size_t length;
    unsigned long cp;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they are left out here and the
    // overlong test below needs just lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
    } else
      return fail("the text is not valid UTF-8");
    if (pos_ + length > text_.size())
      return fail("the text is not valid UTF-8");
    for (std::size_t i = 1; i < length; ++i) {
      if ((b(pos_ + i) & 0xC0) != 0x80)
        return fail("the text is not valid UTF-8");
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
      cp = (cp << 6) | (b(pos_ + i) & 0x3F);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return fail("the text is not valid UTF-8");
    // pos_ moves only after all checks, so a fault is reported at the sequence's first byte.
    pos_ += length;
    return true;
  }

  bool string() {
    const std::size_t start = pos_;
    ++pos_; // the opening quote
    for (;;) {
      if (atEnd())
        return failAt(start, "the string is not closed");
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20)
        return fail("control characters must be escaped in strings");
      if (c >= 0x80) {
        if (!utf8())
          return false;
        continue;
      }
      if (c != '\\') {
        ++pos_;
        continue;
      }
      const std::size_t escape = pos_;
      ++pos_;
      const char e = peek();
      if (e == 'u') {
        ++pos_;
        const long first = unicodeEscape();
        if (first < 0)
          return false;
        if (first >= 0xDC00 && first <= 0xDFFF)
          return failAt(escape, "a \\u escape holds a lone low surrogate");
        if (first >= 0xD800 && first <= 0xDBFF) {
          // substr shortens at the end of the text, so a cut-off pair compares unequal instead of
          // reading past it.
          if (text_.substr(pos_, 2) != "\\u")
            return failAt(escape, "a \\u escape holds a high surrogate without its pair");
          pos_ += 2;
          const long second = unicodeEscape();
          if (second < 0)
            return false;
          if (second < 0xDC00 || second > 0xDFFF)
            return failAt(escape, "a \\u escape holds a high surrogate without its pair");
        }
        continue;
      }
      if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
          e == 't') {
        ++pos_;
        continue;
      }
      return failAt(escape, "unknown escape sequence in a string");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<JsonSyntaxError> fault_;
};

} // namespace

std::optional<JsonSyntaxError> findJsonSyntaxError(std::string_view text) {
  return Scanner(text).run();
}

// Both results count from 1, and an offset past the end is taken as the end. Columns count code
// points: UTF-8 continuation bytes are passed over, so in "é{" the brace at offset 2 is column 2.
void lineAndColumn(std::string_view text, std::size_t offset, std::size_t &line,
                   std::size_t &column) {
  line = 1;
  column = 1;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
}

} // namespace sunburst_cli
