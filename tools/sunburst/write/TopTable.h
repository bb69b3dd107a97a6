// The text view of a hierarchy: its largest nodes as an indented table, for terminals and
// scripts (sunburst --top N).
#pragma once

#include "picture/Numbers.h"
#include "tree/Hierarchy.h"

#include <string>

namespace sunburst_cli {

// The `count` largest nodes of `tree` by subtree size, one line each: the size in the unit's
// human form, right-aligned, its share of the root, and the name indented two spaces a level
// below the root, siblings largest first. A node's ancestors are never smaller than it, so
// every node shown has its parent shown above it (among equal sizes the earlier node wins).
// Control characters in names are escaped ("\n"), so every node stays on one line.
// O(n + count log n) for n nodes.
std::string topTable(const Hierarchy &tree, int count, SizeUnit unit);

} // namespace sunburst_cli
