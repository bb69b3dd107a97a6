// Buffered text output with fast number formatting.
#include "write/TextOutput.h"

#include "picture/Numbers.h"

#include <charconv>
#include <cmath>

namespace sunburst_cli {

namespace {

constexpr double POWERS_OF_TEN[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                    1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// Writes `value` into [first, last) and returns the end; the range holds at least 400 chars,
// enough for 309 integer digits, a sign, a point and the (clamped) decimals.
// Values that fit a 64-bit integer once scaled by 10^decimals (every coordinate of a
// picture) are rounded to that integer and printed as digits, several times faster than
// std::to_chars with a precision; larger ones go through std::to_chars.
char *formatInto(char *first, char *last, double value, int decimals) {
  decimals = decimals < 0 ? 0 : (decimals > 17 ? 17 : decimals);
  if (!std::isfinite(value)) {
    const std::string_view text = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    for (char c : text)
      *first++ = c;
    return first;
  }
  const double scaled = value * POWERS_OF_TEN[decimals];
  if (std::fabs(scaled) < 9e15) {
    // Half away from zero, as llround rounds, without its call: below 2^53 the whole part
    // converts exactly and the fraction left is exact.
    const long long whole = static_cast<long long>(scaled);
    const double rest = scaled - static_cast<double>(whole);
    const long long rounded = whole + (rest >= 0.5 ? 1 : (rest <= -0.5 ? -1 : 0));
    if (rounded == 0) {
      *first++ = '0';
      return first;
    }
    unsigned long long digits = static_cast<unsigned long long>(rounded < 0 ? -rounded : rounded);
    int fraction = decimals;
    while (fraction > 0 && digits % 10 == 0) {
      digits /= 10;
      --fraction;
    }
    char text[24];
    const char *end = std::to_chars(text, text + sizeof text, digits).ptr;
    const int length = static_cast<int>(end - text);
    if (rounded < 0)
      *first++ = '-';
    if (length <= fraction) {
      *first++ = '0';
      *first++ = '.';
      for (int k = length; k < fraction; ++k)
        *first++ = '0';
      for (const char *c = text; c != end; ++c)
        *first++ = *c;
    } else {
      const char *point = end - fraction;
      for (const char *c = text; c != point; ++c)
        *first++ = *c;
      if (fraction > 0) {
        *first++ = '.';
        for (const char *c = point; c != end; ++c)
          *first++ = *c;
      }
    }
    return first;
  }
  char *end = std::to_chars(first, last, value, std::chars_format::fixed, decimals).ptr;
  if (decimals > 0) {
    while (end[-1] == '0')
      --end;
    if (end[-1] == '.')
      --end;
  }
  return end;
}

} // namespace

TextOutput::TextOutput(OutputFile &file, std::size_t chunk) : file_(file), chunk_(chunk) {
  buffer_.reserve(chunk_ + 512);
}

void TextOutput::number(double value, int decimals) {
  char text[400];
  char *end = formatInto(text, text + sizeof text, value, decimals);
  *this << std::string_view(text, static_cast<std::size_t>(end - text));
}

void TextOutput::integer(long long value) {
  char text[24];
  char *end = std::to_chars(text, text + sizeof text, value).ptr;
  *this << std::string_view(text, static_cast<std::size_t>(end - text));
}

void TextOutput::flush() {
  file_.write(buffer_);
  buffer_.clear();
}

std::string formatNumber(double value, int decimals) {
  char text[400];
  char *end = formatInto(text, text + sizeof text, value, decimals);
  return std::string(text, end);
}

void appendNumber(std::string &out, double value, int decimals) {
  char text[400];
  char *end = formatInto(text, text + sizeof text, value, decimals);
  appendRange(out, text, end);
}

} // namespace sunburst_cli
