// The JSON documents the reader knows by their shape: nested nodes with chosen field names,
// record arrays, and the outputs of tree -J, ncdu -o, lsblk -J, findmnt -J and npm ls --json,
// each with the field names that its tool writes. A look at the top level tells them apart.
#pragma once

#include "read/JsonReader.h"

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sunburst_cli {

// The document forms the reader knows, told apart by their top level.
enum class JsonShape {
  Nested,       // an object with the children field: the root
  NestedArray,  // an array of such objects: the root's children
  Records,      // an array of flat records with ids
  TreeListing,  // tree -J: [{"type": "directory", "name", "contents": [...]}, {"type": "report"}]
  DiskUsage,    // ncdu -o: [1, minor, {metadata}, [{folder}, {file}, [{sub-folder}, ...], ...]]
  BlockDevices, // lsblk -J: {"blockdevices": [{"name", "size", "children": [...]}]}
  Mounts,       // findmnt -J: {"filesystems": [{"target", "children": [...]}]}
  Packages,     // npm ls --json: {"name", "dependencies": {"<name>": {"dependencies": ...}}}
};

// What becomes of a leaf without a size.
enum class MissingLeafSize {
  Refused,     // a fault naming the leaf
  Allowed,     // size 0 (the caller counts leaves)
  CountIfNone, // every leaf counts 1 when no node has a size; else a fault
  Zero,        // size 0 (the tool leaves out sizes that are 0)
};

// How a shape names a node's fields.
struct JsonNodeFields {
  std::string name;
  std::string children; // empty: nodes have no children field (ncdu's folders are arrays)
  std::vector<std::string> sizes;
  MissingLeafSize missing = MissingLeafSize::Refused;
  bool unitSizes = false; // sizes may be text with a unit letter
  bool bytes = false;     // the sizes it reads count bytes
};

// What a look at the top level found.
struct JsonTopLevel {
  JsonShape shape = JsonShape::Nested;
  std::vector<std::string> fields; // the top-level object's keys, in order
};

// The field names and size rule of a shape; Nested and NestedArray use `chosen`, whose leaves
// need sizes when requireLeafSizes is true.
JsonNodeFields jsonShapeFields(JsonShape shape, const JsonFields &chosen, bool requireLeafSizes);

// How a shape is named to the user ("JSON: an ncdu export (disk usage)").
std::string describeJsonShape(JsonShape shape);

// Decides the shape from the top-level object's fields, or from the top-level array's first
// element (the first three for ncdu's export), then rewinds the document. An error is a
// malformed text.
simdjson::error_code recogniseJsonShape(simdjson::ondemand::document &doc, const JsonFields &chosen,
                                        JsonTopLevel &top);

// A size as lsblk and findmnt print it without --bytes: a number and a unit letter for a power
// of 1024 ("447.1G", "512M", "0B", also "4KiB"); nothing for any other text.
std::optional<double> sizeWithUnit(std::string_view text);

} // namespace sunburst_cli
