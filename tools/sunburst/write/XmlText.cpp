// XML escaping and UTF-8 checking for the SVG writer.
#include "write/XmlText.h"

#include <array>

namespace sunburst_cli {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at text[i] and its code point; 0 when the
// bytes there do not form one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t &cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > text.size())
    return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

// The bytes that stand for themselves in XML text and attribute values: printable ASCII but
// the five markup characters, and the three allowed control characters.
constexpr std::array<bool, 256> PLAIN_ASCII = [] {
  std::array<bool, 256> plain{};
  for (unsigned c = 0x20; c < 0x7F; ++c)
    plain[c] = true;
  for (unsigned char c : {'&', '<', '>', '"', '\''})
    plain[c] = false;
  for (unsigned char c : {'\t', '\n', '\r'})
    plain[c] = true;
  return plain;
}();

// Whether XML 1.0 allows the code point in a document.
bool allowedInXml(char32_t cp) {
  if (cp < 0x20)
    return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

} // namespace

void appendXmlEscaped(std::string &out, std::string_view text) {
  out.reserve(out.size() + text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Most names are plain ASCII: copy the longest run that needs nothing, in one piece.
    std::size_t plain = i;
    while (plain < text.size() && PLAIN_ASCII[static_cast<unsigned char>(text[plain])])
      ++plain;
    out.append(text.data() + i, plain - i);
    i = plain;
    if (i == text.size())
      break;
    char32_t cp = 0;
    const std::size_t len = decodeUtf8(text, i, cp);
    if (len == 0 || !allowedInXml(cp)) {
      out.append(REPLACEMENT);
      i += len == 0 ? 1 : len;
      continue;
    }
    switch (cp) {
    case '&':
      out.append("&amp;");
      break;
    case '<':
      out.append("&lt;");
      break;
    case '>':
      out.append("&gt;");
      break;
    case '"':
      out.append("&quot;");
      break;
    case '\'':
      out.append("&apos;");
      break;
    default:
      out.append(text.substr(i, len));
    }
    i += len;
  }
}

std::string xmlEscaped(std::string_view text) {
  std::string out;
  appendXmlEscaped(out, text);
  return out;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const std::size_t len = decodeUtf8(text, i, cp);
    i += len == 0 ? 1 : len;
    ++count;
  }
  return count;
}

} // namespace sunburst_cli
