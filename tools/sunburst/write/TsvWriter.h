// Writes a laid-out tree as a tab-separated table: one row per node with its path and the six
// layout properties in their text forms, for scripts and for comparing runs.
#pragma once

#include <string>

namespace sunburst_cli {

struct LaidOutTree;

/// The table's header row (without the newline).
extern const char *const TSV_HEADER;

/// Writes the table of `tree` to `path` through a temporary file: the header, then one row per
/// node in hierarchy order. Tabs, newlines, carriage returns and backslashes in paths are
/// written as \t, \n, \r and \\ so that every row stays one line of seven fields. On failure
/// returns false, says why in one line in `error` and leaves `path` as it was.
/// Precondition: `tree` was filled by a successful layOut (every property present).
bool writeTsv(const LaidOutTree &tree, const std::string &path, std::string &error);

} // namespace sunburst_cli
