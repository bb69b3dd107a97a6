// Buffered text output with fast number formatting.
#include "TextOutput.h"

#include <charconv>
#include <cmath>

namespace sunburst_cli {

namespace {

// Writes `value` into [first, last) and returns the end; the range holds at least 400 chars,
// enough for 309 integer digits, a sign, a point and the (clamped) decimals.
char *formatInto(char *first, char *last, double value, int decimals) {
  decimals = decimals < 0 ? 0 : (decimals > 17 ? 17 : decimals);
  if (!std::isfinite(value)) {
    const std::string_view text = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    for (char c : text)
      *first++ = c;
    return first;
  }
  char *end = std::to_chars(first, last, value, std::chars_format::fixed, decimals).ptr;
  if (decimals > 0) {
    while (end[-1] == '0')
      --end;
    if (end[-1] == '.')
      --end;
  }
  if (end - first == 2 && first[0] == '-' && first[1] == '0') {
    first[0] = '0';
    end = first + 1;
  }
  return end;
}

} // namespace

TextOutput::TextOutput(AtomicFile &file, std::size_t chunk) : file_(file), chunk_(chunk) {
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

} // namespace sunburst_cli
