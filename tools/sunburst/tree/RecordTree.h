// Building a Hierarchy from flat records that name their parent by id: the table form of a tree
// (rows of id, parent, value, name) that spreadsheets, databases and charting libraries use.
//
// How to use it: make a RecordTreeBuilder with the input's name (for messages), add() one
// TreeRecord per row or array element in input order, then call build() once. A reader only
// parses its syntax; every fault of the tree itself (a parent that is not an id, one id twice,
// a cycle, no root) is found here and reported as one line naming the record:
//
//   RecordTreeBuilder records({"data.csv", RecordUnit::Line});
//   records.add({"2", "1", 3.5, std::nullopt, /*origin=*/lineNumber});
//   ...
//   if (!records.build(displayName, tree, report, error)) fail(error);
//
// Linear in the number of records (one hash lookup per id and per parent), and nothing in it
// recurses, so a chain of a million records builds like a flat list.
#pragma once

#include "tree/Hierarchy.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sunburst_cli {

// One flat record. Ids are compared as text: a reader that sees numbers gives their text.
struct TreeRecord {
  std::string id;
  std::optional<std::string> parent; // none, or empty text: the record is a root
  std::optional<double> value;       // must be finite and >= 0 when given
  std::optional<std::string> name;   // none: the node is named by its id
  std::size_t origin = 0;            // line or record number in messages; 0: count add() calls
};

// What a record's origin counts, for messages.
enum class RecordUnit {
  Record, // "data.json: record 7: ..." (1-based position in an array)
  Line,   // "data.csv:7: ..." (1-based line of the text)
};

// Where records come from, for messages.
struct RecordSource {
  std::string name; // the input as named in messages ("data.csv", "<stdin>")
  RecordUnit unit = RecordUnit::Record;
};

// What build() found besides the tree.
struct RecordTreeReport {
  std::size_t records = 0;
  std::size_t roots = 0;       // records without a parent (> 1: a synthetic root was added)
  bool anyValue = false;       // false: no record had a value, every leaf counts 1
  std::size_t innerValues = 0; // inner nodes that carry a value > 0 of their own
  bool syntheticRoot = false;  // nodes[0] is the added root named after the input
};

// Collects records and turns them into a Hierarchy.
class RecordTreeBuilder {
public:
  explicit RecordTreeBuilder(RecordSource source);

  // Adds one record; nothing is checked until build().
  void add(TreeRecord record);
  // Records added so far.
  std::size_t size() const { return records_.size(); }

  // Builds `out` from the records added, which it consumes. Children keep the records' order;
  // nodes are stored in pre-order, the root first. One record without a parent is the root;
  // several become the children of a root named `rootName`. A leaf's size is its value (0
  // when it has none, or 1 when no record has a value); an inner node keeps its own value in
  // `size` for the caller to use or report (the layout ignores it).
  // On failure returns false with one line in `error` naming the record: a parent that is
  // not an id, one id given twice, a negative or non-finite value, a cycle (with its ids), no
  // root, no records. `out` is then empty.
  bool build(const std::string &rootName, Hierarchy &out, RecordTreeReport &report,
             std::string &error);

private:
  std::string place(std::size_t origin) const;
  std::string reference(std::size_t origin) const;
  bool findIds(std::vector<int> &parentOf, std::string &error) const;
  std::string describeCycle(const std::vector<int> &parentOf, int start) const;

  RecordSource source_;
  std::vector<TreeRecord> records_;
};

} // namespace sunburst_cli
