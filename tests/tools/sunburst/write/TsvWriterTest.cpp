// The node table: one line of seven fields per node, in hierarchy order, whose property
// columns read back into the values the layout wrote.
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

TEST(TsvWriter, OneRowPerNodeWithPathAndTheSixProperties) {
  ScratchFolder scratch;
  Hierarchy h = twoBranchTree("B\tbad\\name\nhere");
  LaidOutTree tree;
  layOutFlat(h, tree);
  const std::string path = scratch.file("nodes.tsv");
  std::string error;
  ASSERT_TRUE(writeOutput(
      path, [&](OutputFile &file, std::string &e) { return writeTsv(tree, file, e); }, error))
      << error;
  const auto rows = rowsOf(fileText(path));

  ASSERT_EQ(rows.size(), 1u + h.nodes.size());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"path", "viewPolygonCoords", "viewLabelPaths",
                                               "viewLabelPathsSize", "viewLayout", "viewSize",
                                               "viewShape"}));
  const char *paths[] = {"root", "root/A", "root/A/A1", "root/A/A2", "root/B\\tbad\\\\name\\nhere"};
  for (std::size_t i = 0; i < h.nodes.size(); ++i) {
    const auto &row = rows[i + 1];
    ASSERT_EQ(row.size(), 7u) << "row " << i;
    EXPECT_EQ(row[0], paths[i]);
    EXPECT_EQ(row[6], "50");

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
  const std::string path = scratch.file("nodes.tsv");
  std::string error;
  ASSERT_TRUE(writeOutput(
      path, [&](OutputFile &file, std::string &e) { return writeTsv(tree, file, e); }, error))
      << error;
  const auto rows = rowsOf(fileText(path));
  ASSERT_EQ(rows.size(), 1u + h.nodes.size());
  for (int i = 0; i < h.size(); ++i)
    ASSERT_EQ(rows[i + 1][0], h.pathOf(i)) << "row " << i;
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
