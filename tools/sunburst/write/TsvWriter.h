// Writes a laid-out tree as a tab-separated table: one row per node with its path, the six
// layout properties in their text forms, and its id, its parent's id and its name, so that
// scripts can compare runs and rebuild the tree exactly.
#pragma once

#include <cstddef>
#include <string>

namespace sunburst_cli {

struct LaidOutTree;
class OutputFile;

// The table's header row (without the newline).
extern const std::string TSV_HEADER;

// Paths longer than this many bytes are shortened in the table.
inline constexpr std::size_t LONGEST_TABLE_PATH = 4096;

// Writes the table of `tree` into `file`, an open output of an OutputSet: the header, then one
// row per node in hierarchy order, with ten fields: path, the six properties, id (the node's
// index, the root 0), parent (the parent's id, empty for the root) and name. A path longer than
// LONGEST_TABLE_PATH bytes is written as "…/" followed by as many of its last names as fit in
// that length (at least the last), so every row stays linear in size however deep the tree.
// In paths and names, tab, newline, carriage return, backslash and other control bytes are
// written as \t, \n, \r, \\ and \xNN, so that every row stays one line.
// False with a one-line reason when `tree` cannot be written; write errors are reported by the
// set's commit. Precondition: `tree` was filled by a successful layOut (every property present).
bool writeTsv(const LaidOutTree &tree, OutputFile &file, std::string &error);

} // namespace sunburst_cli
