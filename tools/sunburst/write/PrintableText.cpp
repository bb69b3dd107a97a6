// One-line escapes for control bytes.
#include "write/PrintableText.h"

namespace sunburst_cli {

void appendPrintable(std::string &out, std::string_view text, Escaping escaping) {
  static const char HEX[] = "0123456789abcdef";
  for (char c : text) {
    // Where char is signed, bytes from 0x80 on would be negative, pass the test below 0x20 and be
    // escaped, breaking UTF-8.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\' && escaping == Escaping::Reversible)
      out += "\\\\";
    else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      // High half first: 0x7f gives 7 and 15, so \x7f.
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    } else
      out += c;
  }
}

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  // Not reversible: a real newline and a backslash followed by n come out alike.
  appendPrintable(shown, text, Escaping::Shown);
  return shown;
}

} // namespace sunburst_cli
