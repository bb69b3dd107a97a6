// Number formatting for tooltips and the centre text. Digits come from std::to_chars, which
// rounds as printf does; everything is written into a stack buffer and appended once, so a
// tooltip costs no allocation beyond its own text.
#include "picture/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace sunburst_cli {

namespace {

// Room for any double in fixed notation: 309 integer digits, a sign, a point and the at most
// 30 decimals a share asks for, with thousands separators.
constexpr std::size_t NUMBER_ROOM = 512;

constexpr double POWERS_OF_TEN[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                    1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// The digits of `value` rounded to `decimals` decimals, as a whole number, when a scaled
// product gives them for certain: below 2^40 the product's rounding error is far below the
// margin asked for around a tie, so rounding it rounds the exact value. False otherwise.
bool scaledDigits(double value, int decimals, unsigned long long &digits) {
  if (decimals > 17)
    return false;
  const double scaled = std::fabs(value) * POWERS_OF_TEN[decimals];
  if (!(scaled < 1099511627776.0))
    return false;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < 1.0 / 1024)
    return false;
  digits = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1 : 0);
  return true;
}

// Writes `value` into `first` in fixed notation with `decimals` decimals, trailing zeros (and a
// bare point) dropped and "-0" written as "0"; returns the end. The text is printf's.
char *fixedInto(char *first, double value, int decimals) {
  unsigned long long digits = 0;
  if (scaledDigits(value, decimals, digits)) {
    if (digits == 0) {
      *first = '0';
      return first + 1;
    }
    while (decimals > 0 && digits % 10 == 0) {
      digits /= 10;
      --decimals;
    }
    char text[24];
    char *end = std::to_chars(text, text + sizeof text, digits).ptr;
    const int length = static_cast<int>(end - text);
    char *put = first;
    if (std::signbit(value))
      *put++ = '-';
    if (length <= decimals) {
      *put++ = '0';
      *put++ = '.';
      for (int k = length; k < decimals; ++k)
        *put++ = '0';
      return std::copy(text, end, put);
    }
    put = std::copy(text, end - decimals, put);
    if (decimals > 0) {
      *put++ = '.';
      put = std::copy(end - decimals, end, put);
    }
    return put;
  }
  char *end =
      std::to_chars(first, first + NUMBER_ROOM, value, std::chars_format::fixed, decimals).ptr;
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

// Appends the fixed-notation number [first, end) with a comma every three digits of its
// integer part.
void appendGrouped(std::string &out, const char *first, const char *end) {
  if (first != end && *first == '-')
    out += *first++;
  const char *point = first;
  while (point != end && *point != '.')
    ++point;
  const std::size_t digits = static_cast<std::size_t>(point - first);
  char text[NUMBER_ROOM];
  char *put = text;
  for (std::size_t k = 0; k < digits; ++k) {
    if (k > 0 && (digits - k) % 3 == 0)
      *put++ = ',';
    *put++ = first[k];
  }
  appendRange(out, text, put);
  appendRange(out, point, end);
}

void appendGroupedFixed(std::string &out, double value, int decimals) {
  char text[NUMBER_ROOM];
  appendGrouped(out, text, fixedInto(text, value, decimals));
}

void appendFixed(std::string &out, double value, int decimals) {
  char text[NUMBER_ROOM];
  appendRange(out, text, fixedInto(text, value, decimals));
}

} // namespace

void appendGroupedNumber(std::string &out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e15 || value == std::rint(value))
    return appendGroupedFixed(out, value, 0);
  if (magnitude >= 1)
    return appendGroupedFixed(out, value, 3);
  // Three significant digits below one.
  const int decimals = 2 - static_cast<int>(std::floor(std::log10(magnitude)));
  appendFixed(out, value, std::min(decimals, 20));
}

std::string groupedNumber(double value) {
  std::string text;
  appendGroupedNumber(text, value);
  return text;
}

void appendSize(std::string &out, double value, SizeUnit unit) {
  switch (unit) {
  case SizeUnit::Bytes: {
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (!std::isfinite(value) || std::fabs(value) < 1023.5) {
      appendGroupedNumber(out, std::isfinite(value) ? std::rint(value) : value);
      out += " B";
      return;
    }
    double scaled = value / 1024;
    std::size_t k = 0;
    while (std::fabs(scaled) >= 1023.95 && k + 1 < sizeof units / sizeof units[0]) {
      scaled /= 1024;
      ++k;
    }
    char text[NUMBER_ROOM];
    out.append(text,
               std::to_chars(text, text + sizeof text, scaled, std::chars_format::fixed, 1).ptr);
    out += ' ';
    out += units[k];
    return;
  }
  case SizeUnit::Samples:
    appendGroupedNumber(out, value);
    out += value == 1 ? " sample" : " samples";
    return;
  case SizeUnit::Plain:
    break;
  }
  appendGroupedNumber(out, value);
}

std::string formatSize(double value, SizeUnit unit) {
  std::string text;
  appendSize(text, value, unit);
  return text;
}

bool appendShare(std::string &out, double part, double whole) {
  if (!(whole > 0))
    return false;
  if (!(part > 0)) {
    out += "0%";
    return true;
  }
  if (part >= whole) {
    out += "100%";
    return true;
  }
  const double percent = 100 * part / whole;
  int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(percent))));
  char text[NUMBER_ROOM];
  char *end = fixedInto(text, percent, decimals);
  // Rounding must neither reach the whole nor lose a small share.
  const auto lost = [&] {
    const std::string_view shown(text, static_cast<std::size_t>(end - text));
    return shown == "100" || shown == "0";
  };
  while (lost() && decimals < 30)
    end = fixedInto(text, percent, ++decimals);
  appendRange(out, text, end);
  out += '%';
  return true;
}

std::string formatShare(double part, double whole) {
  std::string text;
  appendShare(text, part, whole);
  return text;
}

} // namespace sunburst_cli
