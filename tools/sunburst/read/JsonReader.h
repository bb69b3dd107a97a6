// Reading a hierarchy from JSON: nested objects with a name, an array of children and a
// numeric size on leaves; the three field names can be chosen.
#pragma once

#include "tree/Hierarchy.h"

#include <string>
#include <vector>

namespace sunburst_cli {

/// The field names of a JSON hierarchy. The first of `sizes` that a node has is its size.
struct JsonFields {
  std::string name = "name";
  std::string children = "children";
  std::vector<std::string> sizes = {"value", "size"};
};

/// Parses `content` as a JSON hierarchy into `out`. The top level is the root object, or an
/// array of objects that become the children of a root named `rootName`.
/// Names may be strings or numbers (missing: empty); a children field that is null or absent
/// makes a leaf. A leaf needs a size unless requireLeafSizes is false; any size given must be a
/// number >= 0. On failure returns false with a one-line reason in `error`: malformed JSON as
/// "<sourceName>:<line>:<column>: malformed JSON: ...", content faults naming the node's path.
bool readJson(const std::string &content, const std::string &sourceName,
              const std::string &rootName, const JsonFields &fields, bool requireLeafSizes,
              Hierarchy &out, std::string &error);

} // namespace sunburst_cli
