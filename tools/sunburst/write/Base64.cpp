// Base64 encoding, three bytes to four characters at a time.
#include "write/Base64.h"

namespace sunburst_cli {

// Sizes the output once, then fills it through a pointer: whole groups of three bytes first, then
// a padded group for one or two left over.
void appendBase64(std::string &out, std::string_view bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const std::size_t whole = bytes.size() / 3 * 3;
  const std::size_t start = out.size();
  // Rounds up to whole groups: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char *put = out.data() + start;
  for (std::size_t k = 0; k < whole; k += 3) {
    const unsigned group = byte(k) << 16 | byte(k + 1) << 8 | byte(k + 2);
    *put++ = alphabet[group >> 18];
    *put++ = alphabet[group >> 12 & 63];
    *put++ = alphabet[group >> 6 & 63];
    *put++ = alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    // Missing bytes count as zero: the single byte 0x4D gives indices 19 and 16, hence TQ==.
    const unsigned group = byte(whole) << 16 | (rest == 2 ? byte(whole + 1) << 8 : 0u);
    *put++ = alphabet[group >> 18];
    *put++ = alphabet[group >> 12 & 63];
    *put++ = rest == 2 ? alphabet[group >> 6 & 63] : '=';
    *put++ = '=';
  }
}

} // namespace sunburst_cli
