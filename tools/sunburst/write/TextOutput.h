// A buffered text writer for large outputs: appends text and numbers into one buffer and hands
// it to an OutputFile in big chunks, with numbers formatted by std::to_chars.
#pragma once

#include "write/OutputFile.h"

#include <string>
#include <string_view>

namespace sunburst_cli {

// Buffers text for an open OutputFile (not owned; it must outlive the writer). flush() or the
// destructor passes what is left to the file.
class TextOutput {
public:
  explicit TextOutput(OutputFile &file, std::size_t chunk = 1 << 20);
  TextOutput(const TextOutput &) = delete;
  TextOutput &operator=(const TextOutput &) = delete;
  ~TextOutput() { flush(); }

  TextOutput &operator<<(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= chunk_)
      flush();
    return *this;
  }
  TextOutput &operator<<(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= chunk_)
      flush();
    return *this;
  }
  // Appends `value` in fixed notation with at most `decimals` decimals (0 to 17), trailing zeros
  // and a negative sign of zero dropped ("10", "-2.5", "0.33"); "nan" or "inf" when not finite.
  void number(double value, int decimals);
  // Appends an integer.
  void integer(long long value);
  // Passes the buffered text to the file.
  void flush();

private:
  OutputFile &file_;
  std::size_t chunk_;
  std::string buffer_;
};

// `value` formatted as TextOutput::number would, for callers without a file.
std::string formatNumber(double value, int decimals);

// Appends `value` formatted as TextOutput::number would to `out`.
void appendNumber(std::string &out, double value, int decimals);

} // namespace sunburst_cli
