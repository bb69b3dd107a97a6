// Tests of the JSON reader: the accepted shapes, content faults that name the node, and
// malformed texts located by line and column.
#include "read/JsonReader.h"
#include "read/JsonLocator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace sunburst_cli;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Reads `text` as "doc.json"; the tree's paths (pre-order) and sizes, or the error.
struct Parsed {
  bool ok;
  std::string error;
  Hierarchy tree;
};

Parsed parse(const std::string &text, const JsonFields &fields = JsonFields(),
             bool requireLeafSizes = true) {
  Parsed p;
  p.ok = readJson(text, "doc.json", "doc", fields, requireLeafSizes, p.tree, p.error);
  return p;
}

std::vector<std::string> paths(const Hierarchy &t) {
  std::vector<std::string> all;
  for (int i : t.preOrder())
    all.push_back(t.pathOf(i));
  return all;
}

} // namespace

TEST(JsonReader, ReadsNestedNameChildrenValue) {
  const Parsed p = parse(R"({"name": "flare", "children": [
      {"name": "analytics", "children": [{"name": "cluster", "value": 3938}, {"name": "graph", "size": 3534}]},
      {"name": "vis", "value": 12}
    ]})");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(paths(p.tree),
            (std::vector<std::string>{"flare", "flare/analytics", "flare/analytics/cluster",
                                      "flare/analytics/graph", "flare/vis"}));
  EXPECT_EQ(p.tree.subtreeSize(0), 3938 + 3534 + 12);
  EXPECT_EQ(p.tree.nodes[0].children.size(), 2u);
}

TEST(JsonReader, FieldChoicesAndLenientShapes) {
  // "value" wins over "size" wherever it stands; numbers serve as names; null or empty
  // children make a leaf; unknown fields are ignored.
  const Parsed p = parse(R"({"name": "r", "extra": [1, {"x": 2}], "children": [
      {"size": 1, "name": "both", "value": 7},
      {"name": 2024, "children": null, "value": 1},
      {"name": "empty", "children": [], "value": 2.5},
      {"value": 0}
    ]})");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(paths(p.tree), (std::vector<std::string>{"r", "r/both", "r/2024", "r/empty", "r/"}));
  EXPECT_EQ(p.tree.nodes[1].size, 7);
  EXPECT_EQ(p.tree.nodes[3].size, 2.5);

  JsonFields custom;
  custom.name = "label";
  custom.children = "kids";
  custom.sizes = {"bytes"};
  const Parsed q =
      parse(R"({"label": "top", "kids": [{"label": "a", "bytes": 10, "value": -1}]})", custom);
  ASSERT_TRUE(q.ok) << q.error;
  EXPECT_EQ(paths(q.tree), (std::vector<std::string>{"top", "top/a"}));
  EXPECT_EQ(q.tree.nodes[1].size, 10);
}

TEST(JsonReader, TopLevelArrayGetsTheGivenRootName) {
  const Parsed p = parse(R"([{"name": "a", "value": 1}, {"name": "b", "value": 2}])");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(paths(p.tree), (std::vector<std::string>{"doc", "doc/a", "doc/b"}));
}

TEST(JsonReader, LeafSizesAreOptionalWhenLeavesAreCounted) {
  const Parsed p =
      parse(R"({"name": "r", "children": [{"name": "a"}, {"name": "b"}]})", JsonFields(), false);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.tree.size(), 3);
}

TEST(JsonReader, ContentFaultsNameTheNode) {
  struct Case {
    const char *text;
    const char *expected; // the whole message
  };
  const Case cases[] = {
      {R"({"name": "r", "children": [{"name": "a", "children": [{"name": "b", "value": -3}]}]})",
       "doc.json: node 'r/a/b': size 'value' is negative: -3"},
      {R"({"name": "r", "children": [{"name": "a", "value": "12"}]})",
       "doc.json: node 'r/a': size 'value' is not a number: the string \"12\""},
      {R"({"name": "r", "children": [{"name": "a", "size": true}]})",
       "doc.json: node 'r/a': size 'size' is not a number: true"},
      {R"({"name": "r", "children": [{"name": "a"}]})",
       "doc.json: node 'r/a': a leaf needs a size ('value' or 'size'), or run with --no-leaf-size"},
      {R"({"name": "r", "children": {"name": "a"}})",
       "doc.json: node 'r': 'children' must be an array, found an object"},
      {R"({"name": "r", "children": [{"name": "a", "value": 1}, 7]})",
       "doc.json: node 'r': the children of 'children' must be objects, found a number"},
      {R"({"name": ["r"], "value": 1})",
       "doc.json: the root's 'name' must be a string, found an array"},
      {R"({"name": "r", "children": [{"name": {}, "value": 1}]})",
       "doc.json: a child of 'r': its 'name' must be a string, found an object"},
      {R"(42)", "doc.json: the top level must be an object or an array of objects, not a number"},
      {R"("tree")",
       "doc.json: the top level must be an object or an array of objects, not the string \"tree\""},
      {R"([])", "doc.json: the hierarchy has no nodes (empty array)"},
      {R"({"name": "r", "value": -0.5})", "doc.json: node 'r': size 'value' is negative: -0.5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, c.expected);
    EXPECT_TRUE(p.tree.empty());
  }
}

TEST(JsonReader, MalformedTextIsLocatedByLineAndColumn) {
  struct Case {
    std::string text;
    const char *location; // "line:column"
    const char *what;
  };
  const Case cases[] = {
      {"{\n  \"name\": \"a\",\n  \"value\": 12,\n}", "4:1", "expected a string key in an object"},
      {R"({"name": "a" "value": 1})", "1:14", "expected ',' or '}' after an object member"},
      {"[1, 2", "1:6", "unexpected end of the document, ']' expected"},
      {R"({"a": tru})", "1:7", "expected a value"},
      {"{\"a\": \"x\ny\"}", "1:9", "control characters must be escaped in strings"},
      {R"({"a": 01})", "1:7", "leading zeros"},
      {R"({"a": 1e999})", "1:7", "the number is too large"},
      {R"({"a": 123456789012345678901234567890})", "1:7", "does not fit in 64 bits"},
      {R"({"a": "\q"})", "1:8", "unknown escape sequence"},
      {"{\"a\": \"\xff\"}", "1:8", "not valid UTF-8"},
      {"{\"\xc3\xa9\": [1 2]}", "1:10", "expected ',' or ']' after an array element"},
      {"{} x", "1:4", "unexpected text after the top-level value"},
      {"{\"a\":1}\n\n  ]", "3:3", "unexpected text after the top-level value"},
      {"\"abc", "1:1", "the string is not closed"},
      {R"({"a" 1})", "1:6", "expected ':' after an object key"},
      {"   \n ", "2:2", "the document is empty"},
      {std::string(1025, '[') + std::string(1025, ']'), "1:1025", "nested too deeply"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_THAT(p.error, StartsWith(std::string("doc.json:") + c.location + ": malformed JSON: "));
    EXPECT_THAT(p.error, HasSubstr(c.what));
  }
}

TEST(JsonLocator, AcceptsWhatTheParserAccepts) {
  const char *valid[] = {"{}",
                         "[]",
                         " [ ] ",
                         "0",
                         "-0",
                         "-1.5e+3",
                         "1E-2",
                         "\"\\u00e9\\ud83d\\ude00\\n\\/\"",
                         "{\"a\": [true, false, null, {\"b\": {}}]}",
                         "\"\xf0\x9f\x98\x80\"",
                         "18446744073709551615",
                         "-9223372036854775808"};
  for (const char *text : valid) {
    JsonSyntaxError fault;
    EXPECT_FALSE(findJsonSyntaxError(text, 1024, fault)) << text << ": " << fault.what;
  }
  const std::string deepest = std::string(1024, '[') + std::string(1024, ']');
  JsonSyntaxError fault;
  EXPECT_FALSE(findJsonSyntaxError(deepest, 1024, fault));
}

TEST(JsonLocator, LineAndColumnCountCharacters) {
  std::size_t line, column;
  const std::string text = "ab\n\xc3\xa9\xc3\xa9x\n";
  lineAndColumn(text, 0, line, column);
  EXPECT_EQ(line * 100 + column, 101u);
  lineAndColumn(text, 3, line, column);
  EXPECT_EQ(line * 100 + column, 201u);
  lineAndColumn(text, 7, line, column); // the 'x' after two two-byte characters
  EXPECT_EQ(line * 100 + column, 203u);
  lineAndColumn(text, 999, line, column); // past the end: the end
  EXPECT_EQ(line * 100 + column, 301u);
}
