// Numbers as the picture shows them: sizes in the unit of the input (bytes, samples, plain
// counts) and shares with as many digits as a small share needs.
#pragma once

#include <string>

namespace sunburst_cli {

// What a node's size counts.
enum class SizeUnit {
  Plain,  // a number without unit ("1,234,567")
  Bytes,  // bytes, shown in binary units ("1.2 GiB", "512 B")
  Samples // profile samples ("12,345 samples", "1 sample")
};

// `value` with thousands separators: integers in full ("1,234,567"), other values with up to
// three significant decimals ("1,234.5", "0.00123"); "nan" / "inf" when not finite.
std::string groupedNumber(double value);
// Appends groupedNumber(value) to `out`.
void appendGroupedNumber(std::string &out, double value);

// `value` in the unit's human form: "1.2 GiB", "117.4 MiB", "980 B"; "12,345 samples";
// "1,234".
std::string formatSize(double value, SizeUnit unit);
// Appends formatSize(value, unit) to `out`.
void appendSize(std::string &out, double value, SizeUnit unit);

// `part` as a share of `whole`: "100%", "12.5%", "3.27%", "0.0042%": three significant
// digits, so a positive share never shows as "0%". Empty when `whole` is not positive.
std::string formatShare(double part, double whole);
// Appends formatShare(part, whole) to `out`; false (nothing appended) when it is empty.
bool appendShare(std::string &out, double part, double whole);

// Appends the characters [first, last) to `out`, by their count: the form taking two pointers
// goes through a general replace, which formatting millions of numbers notices.
inline void appendRange(std::string &out, const char *first, const char *last) {
  out.append(first, static_cast<std::size_t>(last - first));
}

} // namespace sunburst_cli
