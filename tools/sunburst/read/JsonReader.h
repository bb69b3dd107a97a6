// Reading a hierarchy from JSON: nested objects with a name, children (an array, or an object
// keyed by name) and a numeric size on leaves, with field names that can be chosen; flat record
// arrays with id and parent fields; and the JSON that common tools write, recognised by shape.
#pragma once

#include "tree/Hierarchy.h"

#include <string>
#include <vector>

namespace sunburst_cli {

// How a JSON text was read, for the user.
struct JsonForm {
  std::string description; // "JSON: an ncdu export (disk usage)", ...
  bool bytes = false;      // the sizes count bytes: a tool's output whose sizes are byte counts
};

// The field names of a JSON hierarchy. The first of `sizes` that a node has is its size.
struct JsonFields {
  std::string name = "name";
  std::string children = "children";
  std::vector<std::string> sizes = {"value", "size"};
};

// Parses `content` as a JSON hierarchy into `out`; a UTF-8 byte-order mark before it is
// skipped. What the top level is decides how it is read:
// - an object with the `children` field: the root node. Children are an array of objects, or
//   an object whose members are the children, each named by its key. Names may be strings or
//   numbers (missing: empty); a children field that is null or absent makes a leaf. A leaf
//   needs a size unless requireLeafSizes is false; any size given must be a number >= 0. A
//   value on a node with children is kept in its size, for the caller to use or drop.
// - an array of such objects: the children of a root named `rootName`.
// - an array of flat records with an "id" (and "parent" or "parentId") field: the tree they
//   describe, through RecordTreeBuilder; `fields` name the records' name and value fields.
// - the output of `tree -J`, `ncdu -o`, `lsblk -J`, `findmnt -J` or `npm ls --json`: read with
//   that tool's field names, whatever `fields` say. ncdu's entries weigh their disk usage
//   (else their apparent size, else 0), a hard-linked file once; in the other tools' outputs,
//   where no node has a size, every leaf counts 1.
// - any other object: refused with a line that lists its fields.
// Nesting is limited by memory only: the walk keeps an explicit stack, two small frames per
// level. On failure returns false with a one-line reason in `error` and `out` empty: malformed
// JSON as "<sourceName>:<line>:<column>: malformed JSON: ...", content faults naming the
// node's path (a key given twice among the fields read, too) or the record.
// When `form` is given, it is set on success to how the text was read: its description, and
// whether the sizes count bytes (those of tree -J -s, ncdu -o, lsblk -J and findmnt -J; not
// where every leaf was counted 1, nor in a hierarchy of chosen fields, whose unit is unknown).
// Precondition for reading without a copy: content.capacity() >= content.size() + 64.
bool readJson(const std::string &content, const std::string &sourceName,
              const std::string &rootName, const JsonFields &fields, bool requireLeafSizes,
              Hierarchy &out, std::string &error, JsonForm *form = nullptr);

} // namespace sunburst_cli
