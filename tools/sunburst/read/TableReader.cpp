// CSV and TSV tables. Rows are split by a small state machine that follows RFC 4180 for CSV
// (a quoted field may hold delimiters, quotes written twice and line breaks; lines end in LF or
// CRLF); the tree itself is built by RecordTreeBuilder (id/parent rows) or PathTree (path rows),
// which report every fault of the tree naming the row's line.
#include "read/TableReader.h"

#include "tree/PathTree.h"
#include "tree/RecordTree.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace sunburst_cli {

namespace {

// Splits rows off a table's text, reusing the caller's field strings.
class RowReader {
public:
  // A byte-order mark left in place would become part of the first header name, which would then
  // match no column name.
  RowReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
      at_ = 3;
  }

  // The next row that is not blank into `fields`; false at the end, or on a fault with a
  // reason in `fault` (then non-empty).
  bool next(std::vector<std::string> &fields, std::string &fault) {
    // Both the end of the text and a fault return false, so callers tell them apart by `fault`,
    // which is cleared on each call.
    fault.clear();
    for (;;) {
      if (at_ >= text_.size())
        return false;
      // Kept apart from line_, which moves on while the row is read: a quoted field with a line
      // break makes a row span several lines, and messages should name its first.
      rowLine_ = line_;
      std::size_t count = 0;
      bool more = true;
      while (more) {
        // Strings left from the previous row are cleared and refilled, which keeps their memory;
        // the resize after the loop drops those that a shorter row did not use.
        if (fields.size() <= count)
          fields.emplace_back();
        std::string &field = fields[count++];
        field.clear();
        more = readField(field, fault);
        if (!fault.empty())
          return false;
      }
      fields.resize(count);
      // A line holding only "" is a row with one empty field, not a blank line; lastWasQuoted_
      // tells the two apart. With count 1 it speaks of the row's only field.
      if (count == 1 && fields[0].empty() && !lastWasQuoted_)
        continue; // a blank line
      return true;
    }
  }

  // The line on which the row last returned (or at fault) starts.
  std::size_t line() const { return rowLine_; }

private:
  // Reads one field; true when another field of the same row follows.
  bool readField(std::string &field, std::string &fault) {
    // Leaves at_ just past the delimiter or line break that ended the field. False means the end
    // of the row or a fault, so the caller has to look at `fault` after each call.
    lastWasQuoted_ = false;
    // Quotes are special only in CSV and only as a field's first character. In TSV, or later in an
    // unquoted field, they are kept as ordinary text.
    if (delimiter_ == ',' && at_ < text_.size() && text_[at_] == '"') {
      lastWasQuoted_ = true;
      ++at_;
      for (;;) {
        const std::size_t quote = text_.find('"', at_);
        if (quote == std::string_view::npos) {
          fault = "a quoted field is not closed";
          return false;
        }
        appendCountingLines(field, text_.substr(at_, quote - at_));
        at_ = quote + 1;
        // A doubled quote stands for one and the field goes on: "a""b" is appended as a, then a
        // quote, then b. A single quote ends the loop.
        if (at_ < text_.size() && text_[at_] == '"') {
          field += '"';
          ++at_;
          continue;
        }
        break;
      }
      // Steps over the CR of a CRLF line end, so that the LF test below sees the line break.
      if (at_ < text_.size() && text_[at_] == '\r')
        ++at_;
      if (at_ >= text_.size())
        return false;
      if (text_[at_] == delimiter_) {
        ++at_;
        return true;
      }
      if (text_[at_] == '\n') {
        ++at_;
        ++line_;
        return false;
      }
      fault = "text after the closing quote of a field";
      return false;
    }
    std::size_t stop = at_;
    while (stop < text_.size() && text_[stop] != delimiter_ && text_[stop] != '\n')
      ++stop;
    std::string_view raw = text_.substr(at_, stop - at_);
    const bool more = stop < text_.size() && text_[stop] == delimiter_;
    // Only the last field of a row can carry the CR of a CRLF, so a CR before a delimiter stays in
    // its field.
    if (!more && !raw.empty() && raw.back() == '\r')
      raw.remove_suffix(1);
    field.assign(raw.data(), raw.size());
    // At the end of the text this goes one past its size, which is why next() compares with >=. It
    // happens only when no field follows, so the next substr never starts out of range.
    at_ = stop + 1;
    if (!more && stop < text_.size())
      ++line_;
    return more;
  }

  // Line breaks inside quotes do not end a row but must still be counted, or the rows after it
  // would be reported on too low a line.
  void appendCountingLines(std::string &field, std::string_view part) {
    for (char c : part)
      line_ += c == '\n';
    field.append(part.data(), part.size());
  }

  std::string_view text_;
  char delimiter_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t rowLine_ = 1;
  bool lastWasQuoted_ = false;
};

// A header name reduced for guessing: lower case, without spaces, '-', '_' and '.'.
std::string reduced(std::string_view name) {
  std::string r;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_' && c != '.')
      r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Entries in these lists are compared with reduced headers, so they must be lower case without
// spaces or separators: "parentid" matches "Parent_ID", while an entry "parent_id" would match
// nothing. Earlier entries win.
const std::initializer_list<const char *> ID_NAMES = {"id", "key", "node", "nodeid", "ids"};
const std::initializer_list<const char *> PARENT_NAMES = {"parent", "parentid", "parents",
                                                          "parentkey"};
const std::initializer_list<const char *> VALUE_NAMES = {"value", "size",   "bytes",
                                                         "count", "weight", "values"};
const std::initializer_list<const char *> NAME_NAMES = {"name", "label", "title", "names",
                                                        "labels"};
const std::initializer_list<const char *> PATH_NAMES = {"path", "file", "filename", "filepath"};

// The column whose header is one of `guesses`, in the guesses' order; -1 when none is.
int guessColumn(const std::vector<std::string> &header,
                std::initializer_list<const char *> guesses) {
  // Guesses form the outer loop, so their order beats the column order: for the header node,id the
  // result is 1, as "id" comes before "node" in ID_NAMES.
  for (const char *guess : guesses)
    for (std::size_t k = 0; k < header.size(); ++k)
      if (reduced(header[k]) == guess)
        return static_cast<int>(k);
  return -1;
}

// The column named `chosen` (exactly, else as reduced); -1 when none is.
int chosenColumn(const std::vector<std::string> &header, const std::string &chosen) {
  // The exact pass runs over the whole header first, so choosing "id" in the header ID,id finds
  // column 1 rather than the looser match in column 0.
  for (std::size_t k = 0; k < header.size(); ++k)
    if (header[k] == chosen)
      return static_cast<int>(k);
  for (std::size_t k = 0; k < header.size(); ++k)
    if (reduced(header[k]) == reduced(chosen))
      return static_cast<int>(k);
  return -1;
}

std::string listed(const std::vector<std::string> &header) {
  std::string text;
  for (std::size_t k = 0; k < header.size() && k < 12; ++k)
    text += (k > 0 ? ", '" : "'") + header[k] + "'";
  if (header.size() > 12)
    text += ", ...";
  return text;
}

std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// A cell as a number: false when it is not one (an empty cell is not asked about).
bool parseNumber(std::string_view text, double &value) {
  text = trimmedSpaces(text);
  const char *first = text.data();
  const char *last = first + text.size();
  // from_chars does not accept a leading plus sign, so it is skipped here. The whole cell must be
  // used up: "12" and "+12" are numbers, "12 kB" is not.
  if (first != last && *first == '+')
    ++first;
  const auto r = std::from_chars(first, last, value);
  return first != last && r.ec == std::errc() && r.ptr == last;
}

std::string quotedCell(const std::string &text) {
  return "'" + (text.size() <= 80 ? text : text.substr(0, 80) + "...") + "'";
}

struct Columns {
  int id = -1, parent = -1, value = -1, name = -1, path = -1;
};

// Finds the columns to read in `header`; false with a reason naming the header otherwise.
bool findColumns(const std::vector<std::string> &header, const TableColumns &chosen, Columns &at,
                 std::string &error) {
  // Each entry ties an option to its guesses and, by reference, to the member of `at` that the
  // loop fills. A chosen name that is missing is a fault, even for a column the table could do
  // without; a failed guess just leaves -1.
  const struct {
    const std::string &chosen;
    std::initializer_list<const char *> guesses;
    int &column;
    const char *option;
  } wanted[] = {{chosen.id, ID_NAMES, at.id, "--id-column"},
                {chosen.parent, PARENT_NAMES, at.parent, "--parent-column"},
                {chosen.value, VALUE_NAMES, at.value, "--value-column"},
                {chosen.name, NAME_NAMES, at.name, "--name-column"},
                {chosen.path, PATH_NAMES, at.path, "--path-column"}};
  for (const auto &w : wanted) {
    if (w.chosen.empty()) {
      w.column = guessColumn(header, w.guesses);
      continue;
    }
    w.column = chosenColumn(header, w.chosen);
    if (w.column < 0) {
      error = std::string("no column '") + w.chosen + "' (" + w.option + ") in the header " +
              listed(header);
      return false;
    }
  }
  // Choosing an id or parent column forces records. Otherwise a guessed id and parent pair wins
  // over a guessed path, but not over a chosen one. The header id,parent,path thus gives records,
  // and id,path gives paths.
  const bool choseRecords = !chosen.id.empty() || !chosen.parent.empty();
  const bool records =
      choseRecords || (chosen.path.empty() && at.id >= 0 && at.parent >= 0) || at.path < 0;
  if (records && (at.id < 0 || at.parent < 0)) {
    error = "the header " + listed(header) +
            " has no id and parent columns, nor a path column (name them with --id-column and "
            "--parent-column, or --path-column)";
    return false;
  }
  // Just one kind of column stays set, so that readTable can tell the table's kind from at.path
  // alone.
  if (records)
    at.path = -1;
  else
    at.id = at.parent = -1;
  return true;
}

std::string columnName(const std::vector<std::string> &header, int column) {
  return column < 0 ? std::string() : header[column];
}

} // namespace

// A fault in the first row gives the same empty result as a text without rows; the reason is
// dropped.
std::vector<std::string> headerFields(std::string_view text, char delimiter) {
  RowReader rows(text, delimiter);
  std::vector<std::string> fields;
  std::string fault;
  if (!rows.next(fields, fault))
    fields.clear();
  return fields;
}

// Judged by guessed names alone: id and parent must both be there, or a path column. A value or
// name column is not enough.
bool knownHeader(const std::vector<std::string> &fields) {
  return (guessColumn(fields, ID_NAMES) >= 0 && guessColumn(fields, PARENT_NAMES) >= 0) ||
         guessColumn(fields, PATH_NAMES) >= 0;
}

std::string describe(const TableForm &form, char delimiter) {
  std::string text = delimiter == ',' ? "CSV" : "TSV";
  const TableColumns &c = form.columns;
  const auto column = [](const char *what, const std::string &name) {
    return name.empty() ? std::string() : std::string(", ") + what + " '" + name + "'";
  };
  if (form.paths)
    text += " table of paths: path '" + c.path + "'";
  else
    text += " table of records: id '" + c.id + "'" + column("parent", c.parent);
  text += c.value.empty() ? ", no value column (every row counts 1)" : column("value", c.value);
  if (!form.paths)
    text +=
        c.name.empty() ? ", no name column (nodes are named by their ids)" : column("name", c.name);
  return text;
}

bool readTable(std::string_view content, char delimiter, const TableColumns &columns,
               const std::string &sourceName, const std::string &rootName, Hierarchy &out,
               TableForm &form, std::string &error) {
  out.nodes.clear();
  form = TableForm{};
  RowReader rows(content, delimiter);
  std::vector<std::string> header, fields;
  std::string fault;
  const auto fail = [&](const std::string &message) {
    // `message` may be `error` itself, as after findColumns; the new text is built in full before
    // it is assigned, so the old one is still whole when read.
    error = sourceName + ":" + std::to_string(rows.line()) + ": " + message;
    out.nodes.clear();
    return false;
  };
  if (!rows.next(header, fault)) {
    if (!fault.empty())
      return fail(fault);
    error = sourceName + ": the hierarchy has no nodes (no header line)";
    return false;
  }
  Columns at;
  if (!findColumns(header, columns, at, error))
    return fail(error);
  form.paths = at.path >= 0;
  form.columns = {columnName(header, at.id), columnName(header, at.parent),
                  columnName(header, at.value), columnName(header, at.name),
                  columnName(header, at.path)};

  RecordTreeBuilder records({sourceName, RecordUnit::Line});
  PathTree paths(form.paths ? content.size() / 8 + 2 : 1);
  // Path cells are kept here for PathTree's views: never more than the text, so never moved.
  std::string arena;
  if (form.paths)
    arena.reserve(content.size());
  bool sawRow = false;
  while (rows.next(fields, fault)) {
    if (fields.size() > header.size())
      return fail(std::to_string(fields.size()) + " fields, but the header names " +
                  std::to_string(header.size()));
    // This also makes every index in `at` valid for the row, since those were found in the header.
    fields.resize(header.size()); // missing cells at the end are empty
    const std::string *key = form.paths ? &fields[at.path] : &fields[at.id];
    // The 1 holds for tables without a value column. In a path table, an empty cell under a value
    // column counts 0 instead.
    double value = 1;
    const bool hasValue = at.value >= 0 && !trimmedSpaces(fields[at.value]).empty();
    if (hasValue && !parseNumber(fields[at.value], value))
      return fail("the value " + quotedCell(fields[at.value]) + " of " +
                  (form.paths ? "path " : "id ") + quotedCell(*key) + " is not a number");
    if (form.paths) {
      // from_chars also reads "inf" and "nan", so a parsed number can still be unfit. Only path
      // rows are checked here; a record's value goes to the builder as parsed.
      if (hasValue && (!std::isfinite(value) || value < 0))
        return fail("the value " + quotedCell(fields[at.value]) + " of path " + quotedCell(*key) +
                    (value < 0 ? " is negative" : " is not a finite number"));
      // The view covers just the part appended for this row. It has to stay valid until
      // paths.build, so the arena must neither grow past its reserve nor be cleared in between.
      const std::size_t start = arena.size();
      arena += *key;
      paths.add(std::string_view(arena).substr(start), '/', at.value >= 0 && !hasValue ? 0 : value,
                true);
    } else {
      TreeRecord r;
      r.id = fields[at.id];
      r.parent = fields[at.parent];
      if (hasValue)
        r.value = value;
      if (at.name >= 0 && !fields[at.name].empty())
        r.name = fields[at.name];
      r.origin = rows.line();
      records.add(std::move(r));
    }
    sawRow = true;
  }
  // The loop also ends on a fault, so this check must come before the rows read so far are taken
  // for the whole table.
  if (!fault.empty())
    return fail(fault);
  if (!sawRow) {
    error = sourceName + ": the hierarchy has no nodes (a header but no rows)";
    return false;
  }
  if (form.paths) {
    // The first character in the arena belongs to the first path cell that is not empty, so that
    // row decides on the leading "/" for the whole table.
    paths.build(rootName, InnerCounts::Own, true, !arena.empty() && arena[0] == '/' ? "/" : "", '/',
                out);
    return true;
  }
  RecordTreeReport report;
  return records.build(rootName, out, report, error);
}

} // namespace sunburst_cli
