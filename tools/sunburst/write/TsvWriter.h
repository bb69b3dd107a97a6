// Writes a laid-out tree as a tab-separated table: one row per node with its path and the six
// layout properties in their text forms, for scripts and for comparing runs.
#pragma once

#include <string>

namespace sunburst_cli {

struct LaidOutTree;
class OutputFile;

/// The table's header row (without the newline).
extern const char *const TSV_HEADER;

/// Writes the table of `tree` into `file`, an open output of an OutputSet: the header, then one row
/// per node in hierarchy order. Tabs, newlines, carriage returns and backslashes in paths are
/// written as \t, \n, \r and \\ so that every row stays one line of seven fields. False with a
/// one-line reason when `tree` cannot be written; write errors are reported by the set's commit.
/// Precondition: `tree` was filled by a successful layOut (every property present).
bool writeTsv(const LaidOutTree &tree, OutputFile &file, std::string &error);

} // namespace sunburst_cli
