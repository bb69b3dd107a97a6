// Finding where a JSON text goes wrong. The fast parser says only what kind of fault it met;
// this small validating scan walks the text once more to say where, as line and column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sunburst_cli {

/// The first fault of a JSON text: its byte offset and a short description.
struct JsonSyntaxError {
  std::size_t offset = 0;
  std::string what;
};

/// Scans `text` as one JSON document (RFC 8259, UTF-8, arrays and objects nested at most
/// maxDepth deep, numbers within the range of a double and integers within 64 bits).
/// Returns true and fills `fault` when the text is not such a document; false when it is.
bool findJsonSyntaxError(std::string_view text, std::size_t maxDepth, JsonSyntaxError &fault);

/// 1-based line and column of a byte offset; columns count characters (UTF-8 sequences),
/// a tab counts as one.
void lineAndColumn(std::string_view text, std::size_t offset, std::size_t &line,
                   std::size_t &column);

} // namespace sunburst_cli
