// Text from outside (names, paths, reasons) shown on one line: control bytes are written as
// escapes, the same way in messages and in the TSV table.
#pragma once

#include <string>
#include <string_view>

namespace sunburst_cli {

// Which characters besides the control bytes are escaped.
enum class Escaping {
  Shown,     // for reading: backslashes stay as they are
  Reversible // for tables read back by programs: a backslash is written as "\\" too
};

// Appends `text` with newline, carriage return and tab as \n, \r and \t, every other byte below
// 0x20 and 0x7f as \xNN (NUL is \x00, ESC \x1b), and with Reversible a backslash as \\.
// Bytes from 0x80 on (UTF-8) are kept.
void appendPrintable(std::string &out, std::string_view text, Escaping escaping);

// `text` as appendPrintable with Escaping::Shown writes it.
std::string printable(std::string_view text);

} // namespace sunburst_cli
