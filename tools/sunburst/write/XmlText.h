// Puts arbitrary names into XML text and attribute values: escapes markup characters and turns
// what XML cannot hold (invalid UTF-8, control characters) into U+FFFD, so that one odd file
// name never makes a browser reject the whole picture.
#pragma once

#include <string>
#include <string_view>

namespace sunburst_cli {

// Appends `text` to `out` with &, <, >, " and ' escaped; byte sequences that are not valid
// UTF-8, and code points XML 1.0 does not allow, each become one U+FFFD.
void appendXmlEscaped(std::string &out, std::string_view text);

// `text` escaped as by appendXmlEscaped.
std::string xmlEscaped(std::string_view text);

// Number of characters (code points, an invalid byte counting as one) in `text`.
std::size_t characterCount(std::string_view text);

} // namespace sunburst_cli
