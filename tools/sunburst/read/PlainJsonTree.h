// The commonest JSON hierarchy read by a walk of its own: nested objects that hold nothing but a
// name, a children array of such objects and a size. The general reader handles every other
// text, and says what is wrong with a faulty one; this walk only steps aside for it.
#pragma once

#include "read/JsonShape.h"
#include "tree/Hierarchy.h"

#include <simdjson.h>

#include <string>
#include <string_view>

namespace sunburst_cli {

// A field's key. Keys without escapes (nearly all) are read where they stand, which saves
// copying each one into the parser's string buffer; the text was checked for UTF-8 and for
// control characters before any walk begins.
simdjson::simdjson_result<std::string_view> jsonKey(simdjson::ondemand::field &field);

// How a plain walk ended.
enum class PlainWalk {
  Read,     // the whole text was read into the tree
  NotPlain, // the text holds something else: the document can be rewound and read again
  Fault,    // the parser met a fault of the text: the document must be parsed again
};

// Reads `doc`, of shape Nested or NestedArray (an array of nodes under a root named
// `rootName`), into `out` as the general JSON reader would, when every object holds only the
// name field (a string), the children field (an array of objects) and at most one of the size
// fields (a number >= 0, required on leaves when `fields` refuse leaves without one), each at
// most once, and nothing follows the top level. Otherwise stops early and leaves in `out` a
// part of the tree, to be dropped.
PlainWalk readPlainJsonTree(simdjson::ondemand::document &doc, JsonShape shape,
                            const JsonNodeFields &fields, const std::string &rootName,
                            Hierarchy &out);

} // namespace sunburst_cli
