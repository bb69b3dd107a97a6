// Finding where a JSON text goes wrong. The fast parser says only what kind of fault it met;
// this small validating scan walks the text once more to say where, as line and column.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sunburst_cli {

// The first fault of a JSON text: its byte offset and a short description.
struct JsonSyntaxError {
  std::size_t offset = 0;
  std::string what;
};

// Scans `text` as one JSON document (RFC 8259, UTF-8, numbers within the range of a double and
// integers within 64 bits; nesting as deep as memory allows, at one byte per open level).
// Returns the first fault, or nothing when the text is such a document.
std::optional<JsonSyntaxError> findJsonSyntaxError(std::string_view text);

// 1-based line and column of a byte offset; columns count characters (UTF-8 sequences),
// a tab counts as one.
void lineAndColumn(std::string_view text, std::size_t offset, std::size_t &line,
                   std::size_t &column);

} // namespace sunburst_cli
