// Base64 (RFC 4648, with padding) for binary data embedded in text files such as the page.
#pragma once

#include <string>
#include <string_view>

namespace sunburst_cli {

// Appends the base64 form of `bytes` to `out`, without line breaks.
void appendBase64(std::string &out, std::string_view bytes);

} // namespace sunburst_cli
