// Tests of CSV and TSV tables: records and paths read into the tree of their JSON equivalent,
// RFC 4180 quoting, columns guessed or chosen, and a table of refused tables naming the line.
#include "read/TableReader.h"
#include "ReaderTestSupport.h"
#include "read/JsonReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

using Read = ReadOutcome<TableForm>;

// Default columns leave the choice to the reader's guess from the header. Messages start with
// "t.csv", and "t" names the root when the table has several.
Read readCsv(const std::string &text, char delimiter = ',', TableColumns columns = {}) {
  Read r;
  r.ok = readTable(text, delimiter, columns, "t.csv", "t", r.tree, r.form, r.error);
  return r;
}

// Gives the expected rows by way of the JSON reader, so a table is compared with a tree built from
// another format rather than with rows written by hand.
Rows jsonRows(const std::string &text) {
  Hierarchy t;
  std::string error;
  EXPECT_TRUE(readJson(text, "t.json", "t", JsonFields{}, true, t, error)) << error;
  return nodeRows(t);
}

} // namespace

// Four tables must give the same rows, among them flare=0 and flare/analytics/cluster=3. A record
// may come before its parent: id 2 names parent 1 two lines before id 1 appears. Empty sizes on
// inner nodes count 0, and in the path tables flare/analytics has no row of its own but is made
// from the paths below it.
TEST(TableReader, RecordsAndPathsReadIntoTheTreeOfTheirJsonEquivalent) {
  const Rows json = jsonRows(R"({"name": "flare", "children": [
      {"name": "analytics", "children": [{"name": "cluster", "value": 3}, {"name": "graph", "value": 5}]},
      {"name": "util, misc", "value": 2}]})");
  const struct {
    const char *what;
    std::string text;
    char delimiter;
    bool paths;
  } tables[] = {
      {"CSV records, children before parents, a quoted name",
       "id,parent,size,name\n2,1,,analytics\n3,2,3,cluster\n1,,,flare\n4,2,5,graph\n"
       "5,1,2,\"util, misc\"\n",
       ',', false},
      {"TSV records named by their ids",
       "id\tparent\tvalue\nflare\t\t\nanalytics\tflare\t\n"
       "cluster\tanalytics\t3\ngraph\tanalytics\t5\nutil, misc\tflare\t2\n",
       '\t', false},
      {"CSV paths with a listed top",
       "path,value\nflare,\nflare/analytics/cluster,3\n"
       "flare/analytics/graph,5\n\"flare/util, misc\",2\n",
       ',', true},
      {"TSV paths, CRLF and a byte-order mark",
       "\xEF\xBB\xBFpath\tbytes\r\nflare\t\r\n"
       "flare/analytics/cluster\t3\r\nflare/analytics/graph\t5\r\nflare/util, misc\t2\r\n",
       '\t', true},
  };
  for (const auto &t : tables) {
    SCOPED_TRACE(t.what);
    const Read r = readCsv(t.text, t.delimiter);
    ASSERT_TRUE(r.ok) << r.error;
    // Nothing tells the reader which kind of table it gets, so this checks that it knew from the
    // header.
    EXPECT_EQ(r.form.paths, t.paths);
    EXPECT_EQ(nodeRows(r.tree), json);
  }
}

TEST(TableReader, QuotedFieldsFollowRfc4180) {
  // Quotes written twice, delimiters and a line break inside quotes, an empty quoted name.
  const Read r = readCsv("id,parent,value,name\n"
                         "r,,,\"the \"\"root\"\"\"\n"
                         "a,r,1,\"two\nlines\"\n"
                         "b,r,2,\"x,y\"\n"
                         "c,r,3,\"\"\n");
  ASSERT_TRUE(r.ok) << r.error;
  // The doubled quotes collapse to single ones, the line break and the comma stay inside their
  // names, and the empty name of the last record falls back to its id, "c".
  EXPECT_EQ(nodeRows(r.tree), (Rows{"the \"root\"=0", "the \"root\"/two\nlines=1",
                                    "the \"root\"/x,y=2", "the \"root\"/c=3"}));
}

// Follows the choice of columns through the tree and through describe, which repeats the header's
// own spelling. Guessing gets past capitals, spaces and underscores: 'Node ID' and 'Parent_Id' are
// found as id and parent.
TEST(TableReader, ColumnsAreGuessedOrChosenAndSaid) {
  const std::string text = "Node ID,Parent_Id,Label,Bytes,Other\nr,,Root,,9\na,r,Alpha,4,8\n";
  const Read guessed = readCsv(text);
  ASSERT_TRUE(guessed.ok) << guessed.error;
  // Alpha gets 4 from 'Bytes', not 8 from 'Other', and Root's empty field counts 0.
  EXPECT_EQ(nodeRows(guessed.tree), (Rows{"Root=0", "Root/Alpha=4"}));
  EXPECT_EQ(describe(guessed.form, ','), "CSV table of records: id 'Node ID', parent "
                                         "'Parent_Id', value 'Bytes', name 'Label'");

  TableColumns chosen;
  // Matches the column 'Other' despite the capital. Only value and name are chosen here; id and
  // parent are still guessed, so the shape stays the same while the sizes become 9 and 8.
  chosen.value = "other";
  chosen.name = "Node ID";
  const Read picked = readCsv(text, ',', chosen);
  ASSERT_TRUE(picked.ok) << picked.error;
  EXPECT_EQ(nodeRows(picked.tree), (Rows{"r=9", "r/a=8"}));

  // No value column: every leaf counts 1; several roots share a root named after the input.
  const Read plain = readCsv("key\tparent\na\t\nb\t\nb1\tb\n", '\t');
  ASSERT_TRUE(plain.ok) << plain.error;
  // Only leaves take the count of 1: "b" has a child and gets 0, as does the added root "t".
  EXPECT_EQ(nodeRows(plain.tree), (Rows{"t=0", "t/a=1", "t/b=0", "t/b/b1=1"}));
  EXPECT_EQ(describe(plain.form, '\t'),
            "TSV table of records: id 'key', parent 'parent', no value column (every row counts "
            "1), no name column (nodes are named by their ids)");

  TableColumns pathColumn;
  pathColumn.path = "where";
  const Read paths = readCsv("where,size\nx/y,2\nx/z,3\n", ',', pathColumn);
  ASSERT_TRUE(paths.ok) << paths.error;
  // Both paths share the folder x, which becomes the root, so no root named "t" is added.
  EXPECT_EQ(nodeRows(paths.tree), (Rows{"x=0", "x/y=2", "x/z=3"}));
  EXPECT_EQ(describe(paths.form, ','), "CSV table of paths: path 'where', value 'size'");
}

TEST(TableReader, RefusedTablesNameTheLine) {
  const struct {
    const char *text;
    TableColumns columns;
    const char *error;
  } cases[] = {
      {"id,parent\n1,\n2,9\n", {}, "t.csv:3: the parent '9' of id '2' is not the id of any record"},
      {"id,parent,name\n1,,\"a\nb\"\n2,1,x\n2,1,y\n",
       {},
       "t.csv:5: id '2' is given twice (first on line 4)"},
      {"id,parent\nr,\na,b\nb,a\n",
       {},
       "t.csv:3: the parents of ids 'a' -> 'b' -> 'a' form a cycle (each id is followed by its "
       "parent)"},
      {"id,parent\na,b\nb,a\n",
       {},
       "t.csv:2: the parents of ids 'a' -> 'b' -> 'a' form a cycle (each id is followed by its "
       "parent); no record is a root"},
      {"id,parent,value\n1,,\n2,1,lots\n",
       {},
       "t.csv:3: the value 'lots' of id '2' is not a number"},
      {"id,parent,value\n1,,-3\n", {}, "t.csv:2: the value of id '1' is negative"},
      {"path,value\na,-3\n", {}, "t.csv:2: the value '-3' of path 'a' is negative"},
      {"id,parent\n1,,extra\n", {}, "t.csv:2: 3 fields, but the header names 2"},
      {"id,parent\n1,\"open\n", {}, "t.csv:2: a quoted field is not closed"},
      {"id,parent\n\"1\"x,\n", {}, "t.csv:2: text after the closing quote of a field"},
      {"a,b,c\n1,2,3\n",
       {},
       "t.csv:1: the header 'a', 'b', 'c' has no id and parent columns, nor a path column (name "
       "them with --id-column and --parent-column, or --path-column)"},
      {"id,parent\n1,\n",
       {"", "", "bytes", "", ""},
       "t.csv:1: no column 'bytes' (--value-column) in the header 'id', 'parent'"},
      {"id,parent\n", {}, "t.csv: the hierarchy has no nodes (a header but no rows)"},
      {"\n\n", {}, "t.csv: the hierarchy has no nodes (no header line)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = readCsv(c.text, ',', c.columns);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // Rows read before the refused one must not be left in the tree.
    EXPECT_TRUE(r.tree.empty());
  }
}
