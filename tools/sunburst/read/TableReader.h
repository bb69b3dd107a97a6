// Reading a hierarchy from a CSV or TSV table with a header: rows of id, parent, value and name
// (the table form that spreadsheets, d3's stratify and Plotly's ids/parents use), or rows of
// path and value. The columns are found by their header names, or chosen by the caller.
#pragma once

#include "tree/Hierarchy.h"

#include <string>
#include <string_view>
#include <vector>

namespace sunburst_cli {

// Header names of the columns to read; an empty one is guessed from the header.
struct TableColumns {
  std::string id;
  std::string parent;
  std::string value;
  std::string name;
  std::string path;
};

// The columns a table was read with, as its header names them (empty: not used).
struct TableForm {
  bool paths = false; // rows of path and value; false: rows of id and parent
  TableColumns columns;
};

// A one-line description of how a table was read, for --verbose.
std::string describe(const TableForm &form, char delimiter);

// Splits the first line of `text` into fields as a table with `delimiter` would (CSV quoting
// when the delimiter is ','); an empty list when the line is not complete.
std::vector<std::string> headerFields(std::string_view text, char delimiter);

// Whether header `fields` name the columns of a table this reader knows without options (an
// id and a parent column, or a path column).
bool knownHeader(const std::vector<std::string> &fields);

// Parses `content` into `out`. `delimiter` is ',' (CSV: fields may be quoted, a quote inside
// one written twice, and may then hold delimiters and line breaks) or '\t' (TSV: no quoting).
// The first line is the header. Columns not named in `columns` are guessed from it, ignoring
// case, spaces, '-' and '_': id (id, key, node), parent (parent, parent id), value (value,
// size, bytes, count, weight), name (name, label, title), path (path, file). With id and
// parent columns the rows are records (see RecordTreeBuilder; a row without a parent is a
// root); otherwise with a path column they are paths split on '/', lines with equal prefixes
// sharing nodes and a listed prefix keeping its value as its own. Without a value column
// every row counts 1. On failure returns false with one line in `error` naming the line
// ("<sourceName>:<line>: ..."). Linear in the text.
bool readTable(std::string_view content, char delimiter, const TableColumns &columns,
               const std::string &sourceName, const std::string &rootName, Hierarchy &out,
               TableForm &form, std::string &error);

} // namespace sunburst_cli
