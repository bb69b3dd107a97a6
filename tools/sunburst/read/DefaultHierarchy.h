// The hierarchy the command draws when it is given no input: a small source tree shipped in
// the program, so that trying the command needs no data.
#pragma once

#include "tree/Hierarchy.h"

#include <string_view>

namespace sunburst_cli {

// The embedded source tree as a path list ("path<TAB>bytes" per line).
std::string_view defaultHierarchyText();

// The embedded source tree parsed; its root is named "atlas".
Hierarchy defaultHierarchy();

} // namespace sunburst_cli
