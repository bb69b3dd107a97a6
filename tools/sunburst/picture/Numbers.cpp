// Number formatting for tooltips and the centre text.
#include "picture/Numbers.h"

#include <cmath>
#include <cstdio>

namespace sunburst_cli {

namespace {

// Fixed notation with `decimals` decimals, trailing zeros (and a bare point) dropped.
std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0')
      text.pop_back();
    if (text.back() == '.')
      text.pop_back();
  }
  if (text == "-0")
    text = "0";
  return text;
}

// Inserts a comma every three digits of the integer part of a fixed-notation number.
std::string grouped(const std::string &text) {
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  std::size_t end = text.find('.');
  if (end == std::string::npos)
    end = text.size();
  std::string out = text.substr(0, sign);
  const std::size_t digits = end - sign;
  for (std::size_t k = 0; k < digits; ++k) {
    if (k > 0 && (digits - k) % 3 == 0)
      out += ',';
    out += text[sign + k];
  }
  return out + text.substr(end);
}

} // namespace

std::string groupedNumber(double value) {
  if (std::isnan(value))
    return "nan";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e15 || value == std::rint(value))
    return grouped(fixed(value, 0));
  if (magnitude >= 1)
    return grouped(fixed(value, 3));
  // Three significant digits below one.
  const int decimals = 2 - static_cast<int>(std::floor(std::log10(magnitude)));
  return fixed(value, std::min(decimals, 20));
}

std::string formatSize(double value, SizeUnit unit) {
  switch (unit) {
  case SizeUnit::Bytes: {
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (!std::isfinite(value) || std::fabs(value) < 1023.5)
      return groupedNumber(std::isfinite(value) ? std::rint(value) : value) + " B";
    double scaled = value / 1024;
    std::size_t k = 0;
    while (std::fabs(scaled) >= 1023.95 && k + 1 < sizeof units / sizeof units[0]) {
      scaled /= 1024;
      ++k;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", scaled, units[k]);
    return buffer;
  }
  case SizeUnit::Samples:
    return groupedNumber(value) + (value == 1 ? " sample" : " samples");
  case SizeUnit::Plain:
    break;
  }
  return groupedNumber(value);
}

std::string formatShare(double part, double whole) {
  if (!(whole > 0))
    return "";
  if (!(part > 0))
    return "0%";
  if (part >= whole)
    return "100%";
  const double percent = 100 * part / whole;
  int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(percent))));
  std::string text = fixed(percent, decimals);
  // Rounding must neither reach the whole nor lose a small share.
  while ((text == "100" || text == "0") && decimals < 30)
    text = fixed(percent, ++decimals);
  return text + "%";
}

} // namespace sunburst_cli
