// Numbers in a classic-locale stream's default form, through std::to_chars, which writes them
// as printf does in the "C" locale.
#include "StreamedText.h"

#include <charconv>

namespace kel {

void appendStreamed(std::string &out, double value) {
  // "%g" with six digits needs at most 13 characters ("-1.23457e-308").
  char text[32];
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

} // namespace kel
