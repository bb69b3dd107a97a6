// The node table: one line of ten fields per node, in hierarchy order, whose property
// columns read back into the values the layout wrote and whose id, parent and name columns
// rebuild the tree exactly, at any depth.
#include "write/TsvWriter.h"
#include "LaidOutFixture.h"
#include "write/OutputSet.h"

#include "properties/VectorProperties.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

std::vector<std::vector<std::string>> rowsOf(const std::string &text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    rows.push_back(fields);
  }
  return rows;
}

std::vector<std::vector<std::string>> tableOf(const LaidOutTree &tree, ScratchFolder &scratch) {
  const std::string path = scratch.file("nodes.tsv");
  std::string error;
  EXPECT_TRUE(writeOutput(
      path, [&](OutputFile &file, std::string &e) { return writeTsv(tree, file, e); }, error))
      << error;
  return rowsOf(fileText(path));
}

// Reverses the table's escapes: \t \n \r \\ and \xNN.
std::string unescaped(const std::string &field) {
  std::string text;
  for (std::size_t k = 0; k < field.size(); ++k) {
    if (field[k] != '\\' || k + 1 == field.size()) {
      text += field[k];
      continue;
    }
    const char code = field[++k];
    if (code == 'x') {
      text += static_cast<char>(std::stoi(field.substr(k + 1, 2), nullptr, 16));
      k += 2;
    } else {
      text += code == 't' ? '\t' : code == 'n' ? '\n' : code == 'r' ? '\r' : code;
    }
  }
  return text;
}

TEST(TsvWriter, OneRowPerNodeWithPathAndTheSixProperties) {
  ScratchFolder scratch;
  Hierarchy h = twoBranchTree("B\tbad\\name\nhere");
  LaidOutTree tree;
  layOutFlat(h, tree);
  const auto rows = tableOf(tree, scratch);

  ASSERT_EQ(rows.size(), 1u + h.nodes.size());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"path", "viewPolygonCoords", "viewLabelPaths",
                                               "viewLabelPathsSize", "viewLayout", "viewSize",
                                               "viewShape", "id", "parent", "name"}));
  const char *paths[] = {"root", "root/A", "root/A/A1", "root/A/A2", "root/B\\tbad\\\\name\\nhere"};
  for (std::size_t i = 0; i < h.nodes.size(); ++i) {
    const auto &row = rows[i + 1];
    ASSERT_EQ(row.size(), 10u) << "row " << i;
    EXPECT_EQ(row[0], paths[i]);
    EXPECT_EQ(row[6], "50");
    EXPECT_EQ(row[7], std::to_string(i));
    EXPECT_EQ(row[8], i == 0 ? "" : std::to_string(h.nodes[i].parent));

    // The text columns read back into what the layout stored for the node.
    kel::Graph scratchGraph;
    const kel::node n = scratchGraph.addNode();
    kel::CoordVectorProperty outline(&scratchGraph), labelPath(&scratchGraph);
    kel::DoubleVectorProperty labelSizes(&scratchGraph);
    ASSERT_TRUE(outline.setNodeStringValue(n, row[1])) << row[1];
    ASSERT_TRUE(labelPath.setNodeStringValue(n, row[2])) << row[2];
    ASSERT_TRUE(labelSizes.setNodeStringValue(n, row[3])) << row[3];
    EXPECT_EQ(outline.nodeValue(n), tree.polygons->nodeValue(tree.nodeOf[i])) << paths[i];
    EXPECT_EQ(labelPath.nodeValue(n), tree.labelPaths->nodeValue(tree.nodeOf[i])) << paths[i];
    EXPECT_EQ(labelSizes.nodeValue(n).size(), labelPath.nodeValue(n).size()) << paths[i];
  }
}

// Rows are formatted in parallel blocks of a few thousand; a tree larger than several blocks
// must still come out in hierarchy order.
TEST(TsvWriter, RowsOfALargeTreeStayInHierarchyOrder) {
  ScratchFolder scratch;
  Hierarchy h;
  h.addNode("root", -1);
  for (int i = 1; i < 20000; ++i)
    h.addNode("n" + std::to_string(i), (i - 1) / 8, 1);
  LaidOutTree tree;
  layOutFlat(h, tree);
  const auto rows = tableOf(tree, scratch);
  ASSERT_EQ(rows.size(), 1u + h.nodes.size());
  for (int i = 0; i < h.size(); ++i)
    ASSERT_EQ(rows[i + 1][0], h.pathOf(i)) << "row " << i;
}

// Names with control bytes (NUL, ESC, DEL, tabs, newlines) and backslashes are escaped as in
// messages, every row stays one line of ten fields, and the id, parent and name columns give
// back the tree that was written, byte for byte.
TEST(TsvWriter, IdParentAndNameRebuildTheTreeExactly) {
  ScratchFolder scratch;
  Hierarchy h;
  const int root = h.addNode(std::string("r\0oot", 5), -1);
  const int a = h.addNode("esc\x1b[31mred", root);
  h.addNode("tab\there\nnew\\line", a, 1);
  h.addNode("del\x7f", a, 2);
  h.addNode("caf\xc3\xa9", root, 3);
  LaidOutTree tree;
  layOutFlat(h, tree);
  const auto rows = tableOf(tree, scratch);
  ASSERT_EQ(rows.size(), 1u + h.nodes.size());
  EXPECT_EQ(rows[1][0], "r\\x00oot");
  EXPECT_EQ(rows[2][9], "esc\\x1b[31mred");
  EXPECT_EQ(rows[3][9], "tab\\there\\nnew\\\\line");
  EXPECT_EQ(rows[4][9], "del\\x7f");
  EXPECT_EQ(rows[5][9], "caf\xc3\xa9");
  Hierarchy rebuilt;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 10u) << "row " << r;
    ASSERT_EQ(rows[r][7], std::to_string(r - 1)) << "ids are the rows' order";
    rebuilt.addNode(unescaped(rows[r][9]), rows[r][8].empty() ? -1 : std::stoi(rows[r][8]));
  }
  for (int i = 0; i < h.size(); ++i) {
    EXPECT_EQ(rebuilt.nodes[i].name, h.nodes[i].name) << i;
    EXPECT_EQ(rebuilt.nodes[i].parent, h.nodes[i].parent) << i;
    EXPECT_EQ(unescaped(rows[i + 1][0]), h.pathOf(i)) << i;
  }
}

// A path longer than 4096 bytes is shortened to "…/" and its last names that fit, so a chain
// thousands deep gives rows of bounded size instead of rows as long as the depth.
TEST(TsvWriter, LongPathsAreShortenedToTheirLastNames) {
  ScratchFolder scratch;
  Hierarchy h;
  h.addNode("root", -1);
  for (int i = 1; i < 3000; ++i)
    h.addNode("node" + std::to_string(i), i - 1, i == 2999 ? 1 : 0);
  LaidOutTree tree;
  layOutFlat(h, tree);
  const auto rows = tableOf(tree, scratch);
  ASSERT_EQ(rows.size(), 1u + h.nodes.size());
  const std::string ellipsis = "\xE2\x80\xA6/";
  for (int i = 0; i < h.size(); ++i) {
    const std::string full = h.pathOf(i);
    const std::string &shown = rows[i + 1][0];
    if (full.size() <= LONGEST_TABLE_PATH) {
      ASSERT_EQ(shown, full) << i;
      continue;
    }
    ASSERT_EQ(shown.rfind(ellipsis, 0), 0u) << i;
    const std::string kept = shown.substr(ellipsis.size());
    ASSERT_LE(shown.size(), LONGEST_TABLE_PATH) << i;
    // The kept names are the path's end, whole names only, and one more would not fit.
    ASSERT_EQ(full.substr(full.size() - kept.size()), kept) << i;
    const std::size_t cut = full.size() - kept.size() - 1;
    ASSERT_EQ(full[cut], '/') << i;
    const std::size_t previous = full.rfind('/', cut - 1);
    EXPECT_GT(shown.size() + (cut - previous), LONGEST_TABLE_PATH) << i;
  }
}

TEST(TsvWriter, AnUnwritableFolderFailsAndLeavesNothing) {
  ScratchFolder scratch;
  LaidOutTree tree;
  layOutFlat(twoBranchTree(), tree);
  std::string error;
  const std::string path = scratch.file("no/nodes.tsv");
  EXPECT_FALSE(writeOutput(
      path, [&](OutputFile &file, std::string &e) { return writeTsv(tree, file, e); }, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(TsvWriter, ATreeThatWasNotLaidOutIsRefused) {
  ScratchFolder scratch;
  LaidOutTree empty;
  empty.hierarchy = twoBranchTree();
  std::string error;
  const std::string path = scratch.file("nodes.tsv");
  EXPECT_FALSE(writeOutput(
      path, [&](OutputFile &file, std::string &e) { return writeTsv(empty, file, e); }, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
