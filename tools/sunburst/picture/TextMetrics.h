// How wide a label will be, estimated without a font engine, so that every format shows the
// same fitted labels. Widths are DejaVu Sans's advances (the font the writers ask for first;
// the usual fallbacks are narrower), with wide characters counted as a whole em.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sunburst_cli {

// The fonts the writers ask for, in order.
inline constexpr const char *FONT_FAMILY = "DejaVu Sans";
// The same as a CSS font-family list.
inline constexpr const char *FONT_FAMILY_LIST = "'DejaVu Sans', Verdana, sans-serif";

// Height of a text's box (ascenders to descenders) as a fraction of the font size.
inline constexpr double TEXT_BOX_HEIGHT = 1.0;

// Distance from the centre of a text's box down to its baseline, in pixels.
inline double textBaselineOffset(double fontSize) {
  return 0.28 * fontSize;
}

// Estimated advance width of UTF-8 `text` at `fontSize` pixels.
double textWidth(std::string_view text, double fontSize, bool bold = false);

// The horizontal ellipsis that marks a shortened label.
inline constexpr const char *ELLIPSIS = "\xE2\x80\xA6";

// `text` as every writer can draw it: each byte sequence that is not valid UTF-8, and each
// control character (a file name may hold a newline), becomes U+FFFD.
std::string drawableText(std::string_view text);

// Number of characters in UTF-8 `text`, as shortenedText counts them (a byte that starts no
// valid sequence counts as one).
std::size_t textLength(std::string_view text);

// The first `characters` characters of `text` (whole UTF-8 sequences) followed by "…".
std::string shortenedText(std::string_view text, std::size_t characters);

} // namespace sunburst_cli
