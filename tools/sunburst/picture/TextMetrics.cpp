// Advance widths of DejaVu Sans, in thousandths of an em, for the printable ASCII characters;
// other characters are estimated by class.
#include "picture/TextMetrics.h"

namespace sunburst_cli {

namespace {

// Regular and bold advances for ' ' (32) to '~' (126).
constexpr unsigned short REGULAR[95] = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361,  318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635,  611, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352,  635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592,  525, 636, 337, 636, 838};
constexpr unsigned short BOLD[95] = {
    348,  456, 521, 838, 696, 1002, 872, 306,  457, 457, 523, 838, 380, 415,  380, 365,
    696,  696, 696, 696, 696, 696,  696, 696,  696, 696, 400, 400, 838, 838,  838, 580,
    1000, 774, 762, 734, 830, 683,  683, 821,  837, 372, 372, 775, 637, 995,  837, 850,
    733,  850, 770, 720, 682, 812,  774, 1103, 771, 724, 725, 457, 365, 457,  838, 500,
    500,  675, 716, 593, 716, 678,  435, 716,  712, 343, 343, 665, 343, 1042, 712, 687,
    716,  716, 493, 595, 478, 712,  652, 924,  645, 652, 582, 712, 365, 712,  838};

// Characters that East Asian fonts draw a whole em wide, and emoji.
bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || c >= 0x20000;
}

// Decodes the character at text[i] and moves i past it; a byte that starts no valid sequence
// counts as one character of its own.
char32_t nextCharacter(std::string_view text, std::size_t &i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next >> 6) != 2) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  i += length;
  return c;
}

} // namespace

double textWidth(std::string_view text, double fontSize, bool bold) {
  const unsigned short *table = bold ? BOLD : REGULAR;
  double thousandths = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = nextCharacter(text, i);
    if (c >= 32 && c < 127)
      thousandths += table[c - 32];
    else if (isWide(c))
      thousandths += 1000;
    else if ((c >= 0x300 && c < 0x370) || c == 0x200B || c == 0x200D)
      continue; // combining marks and zero-width joiners take no room of their own
    else
      thousandths += bold ? 800 : 720; // Latin, Greek, Cyrillic letters with room to spare
  }
  return thousandths * fontSize / 1000.0;
}

std::string drawableText(std::string_view text) {
  std::string drawable;
  drawable.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = nextCharacter(text, i);
    const std::size_t length = i - start;
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    const bool overlong =
        (length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    // nextCharacter turns a broken sequence into U+FFFD too, so a real one passes as it is.
    if (control || overlong || (c == 0xFFFD && text.substr(start, length) != "\xEF\xBF\xBD") ||
        (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
      drawable += "\xEF\xBF\xBD";
    else
      drawable.append(text.substr(start, length));
  }
  return drawable;
}

std::size_t textLength(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count)
    nextCharacter(text, i);
  return count;
}

std::string shortenedText(std::string_view text, std::size_t characters) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < characters && i < text.size(); ++n)
    nextCharacter(text, i);
  std::string shortened(text.substr(0, i));
  while (!shortened.empty() && shortened.back() == ' ')
    shortened.pop_back();
  return shortened + ELLIPSIS;
}

} // namespace sunburst_cli
