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
  // When this is false the error is set and the tree is expected to be empty, which the fault
  // tests below check.
  bool ok;
  std::string error;
  Hierarchy tree;
};

// "doc.json" is the name that errors begin with, and "doc" names the root when the text gives
// none, as in a top-level array. With requireLeafSizes false, leaves without a size are accepted.
Parsed parse(const std::string &text, const JsonFields &fields = JsonFields(),
             bool requireLeafSizes = true) {
  Parsed p;
  p.ok = readJson(text, "doc.json", "doc", fields, requireLeafSizes, p.tree, p.error);
  return p;
}

// Pre-order puts a parent before its children and keeps siblings in their stored order, so
// comparing the list checks shape and order at once.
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
  // The leaves alone add up to 7484. One of them uses "size" and two use "value", both of which
  // are read by default.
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
  // A child without a name is kept with an empty one, so its path ends in the slash: "r/".
  EXPECT_EQ(paths(p.tree), (std::vector<std::string>{"r", "r/both", "r/2024", "r/empty", "r/"}));
  // Node 1 is "both", where "size" comes first in the text. The 7 shows that the rank of the field
  // decides and not its position.
  EXPECT_EQ(p.tree.nodes[1].size, 7);
  EXPECT_EQ(p.tree.nodes[3].size, 2.5);

  // The chosen size fields replace the default ones and do not add to them: "value" is -1 below,
  // which would be refused as negative if it were still read.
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
  // An array has no name of its own, so a root is added above its elements, called by the name
  // passed to readJson.
  const Parsed p = parse(R"([{"name": "a", "value": 1}, {"name": "b", "value": 2}])");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(paths(p.tree), (std::vector<std::string>{"doc", "doc/a", "doc/b"}));
}

TEST(JsonReader, LeafSizesAreOptionalWhenLeavesAreCounted) {
  // The last argument alone makes the difference: with the default, a leaf without a size is
  // refused, as the next test shows.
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
  // A faulty node is named by its path from the root, and where its own name is the fault, by its
  // parent. An object as 'children' is read as keyed by name, so {"name": "a"} means a child
  // called 'name' whose content is the string "a", and the message says so.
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
       "doc.json: node 'r': child 'name' in 'children' must be an object, found the string \"a\""},
      {R"({"name": "r", "children": 3})",
       "doc.json: node 'r': 'children' must be an array or an object keyed by name, found a "
       "number"},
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
    // Faults deep in a text come after nodes were already built; none of them may remain in the
    // tree given back.
    EXPECT_TRUE(p.tree.empty());
  }
}

TEST(JsonReader, MalformedTextIsLocatedByLineAndColumn) {
  struct Case {
    std::string text;
    const char *location; // "line:column"
    const char *what;
  };
  // Lines and columns count from 1, and columns count characters, not bytes: in the case with the
  // accented key the fault is at column 10 although it is the eleventh byte. A text that ends too
  // early is located just past its last character, so the 5999 brackets give column 6000.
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
      {std::string(3000, '[') + std::string(2999, ']'), "1:6000",
       "unexpected end of the document, ']' expected"},
  };
  for (const Case &c : cases) {
    // The cut keeps the trace short for the case made of thousands of brackets.
    SCOPED_TRACE(c.text.substr(0, 60));
    const Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok);
    // The ": " after the location ends the column, so an expected 1:1 cannot be satisfied by 1:14.
    EXPECT_THAT(p.error, StartsWith(std::string("doc.json:") + c.location + ": malformed JSON: "));
    EXPECT_THAT(p.error, HasSubstr(c.what));
  }
}

TEST(JsonLocator, AcceptsWhatTheParserAccepts) {
  // The two long numbers are the ends of the 64-bit range, the largest unsigned and the smallest
  // signed value. The locator has to agree with the parser on such edges, or it would report a
  // fault in a text that was read without one.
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
    const std::optional<JsonSyntaxError> fault = findJsonSyntaxError(text);
    // The streamed part is evaluated only when the expectation fails, and then fault holds a
    // value, so it is not dereferenced while empty.
    EXPECT_FALSE(fault) << text << ": " << fault->what;
  }
  // At this depth a checker that called itself once per bracket could run out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(findJsonSyntaxError(deep));
  // The first 150000 characters are 100000 opening and 50000 closing brackets. The rest stay open,
  // so the fault is the end of the text.
  const std::optional<JsonSyntaxError> unclosed = findJsonSyntaxError(deep.substr(0, 150000));
  ASSERT_TRUE(unclosed);
  EXPECT_EQ(unclosed->offset, 150000u);
}

TEST(JsonLocator, LineAndColumnCountCharacters) {
  std::size_t line, column;
  // The offsets are bytes: the second line starts at 3, each accented letter takes two, and x is
  // at 7.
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

namespace {

// Every node's path and size, in pre-order.
std::vector<std::pair<std::string, double>> rows(const Hierarchy &t) {
  std::vector<std::pair<std::string, double>> all;
  for (int i : t.preOrder())
    all.emplace_back(t.pathOf(i), t.nodes[i].size);
  return all;
}

using Rows = std::vector<std::pair<std::string, double>>;

} // namespace

TEST(JsonReader, ChildrenKeyedByNameAndAByteOrderMark) {
  // In the keyed form the key is the child's name, and a "name" inside the child does not override
  // it: "left" stays left. An empty object of children makes a leaf, as an empty array does.
  const Parsed keyed =
      parse(R"({"name": "app", "children": {"left": {"value": 2, "name": "ignored"},
               "right": {"children": {"x": {"value": 1}}}, "empty": {"children": {}, "value": 4}}})");
  ASSERT_TRUE(keyed.ok) << keyed.error;
  EXPECT_EQ(
      rows(keyed.tree),
      (Rows{{"app", 0}, {"app/left", 2}, {"app/right", 0}, {"app/right/x", 1}, {"app/empty", 4}}));

  const Parsed marked = parse("\xEF\xBB\xBF{\"name\": \"r\",\n \"children\": [{\"name\": \"a\", "
                              "\"value\": 1}]}");
  // The mark must be skipped before parsing, since a JSON text cannot start with it.
  ASSERT_TRUE(marked.ok) << marked.error;
  EXPECT_EQ(rows(marked.tree), (Rows{{"r", 0}, {"r/a", 1}}));
  // Positions after the mark count from the first character that follows it.
  EXPECT_EQ(parse("\xEF\xBB\xBF{\"a\" 1}").error,
            "doc.json:1:6: malformed JSON: expected ':' after an object key");
}

TEST(JsonReader, KeysGivenTwiceAreRefusedNamingTheKeyAndTheNode) {
  struct Case {
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {R"({"name": "r", "children": [{"name": "a", "value": 1}], "children": []})",
       "doc.json: node 'r': 'children' is given twice"},
      {R"({"name": "r", "children": [{"name": "a", "value": 1, "value": 2}]})",
       "doc.json: node 'r/a': 'value' is given twice"},
      {R"({"name": "r", "children": [{"name": "a", "value": 1, "val\u0075e": 2}]})",
       "doc.json: node 'r/a': 'value' is given twice"},
      {R"({"name": "r", "children": [{"name": "a", "name": "b", "size": 1}]})",
       "doc.json: node 'r/a': 'name' is given twice"},
      {R"({"name": "r", "children": {"a": {"value": 1}, "a": {"value": 2}}})",
       "doc.json: node 'r': child 'a' is given twice in 'children'"},
      {R"([{"id": 1, "name": "top"}, {"id": 2, "parent": 1, "parent": 1, "value": 1}])",
       "doc.json: record 2: 'parent' is given twice"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, c.expected);
  }
  // Fields the tree does not use may repeat: nothing of the tree is lost.
  EXPECT_TRUE(
      parse(R"({"name": "r", "x": 1, "x": 2, "children": [{"name": "a", "value": 1}]})").ok);
}

TEST(JsonReader, ChildListsKeepTheirOrderAndTakeNoSpareRoom) {
  // Nested arrays open and close between siblings; each list holds its own children only.
  const Parsed p = parse(R"({"name": "r", "children": [
      {"name": "a", "value": 1},
      {"name": "b", "children": [{"name": "b1", "value": 1},
                                 {"name": "b2", "children": [{"name": "b21", "value": 1}]},
                                 {"name": "b3", "value": 1}]},
      {"name": "c", "value": 2, "children": []},
      {"name": "d", "value": 1}, {"name": "e", "value": 1}]})");
  ASSERT_TRUE(p.ok) << p.error;
  // One list for each node, in node order: r, a, b, b1, b2, b21, b3, c, d, e. Entry 2 is therefore
  // b's list and entry 4 holds b2's single child.
  const std::vector<std::vector<std::string>> expected = {
      {"a", "b", "c", "d", "e"}, {}, {"b1", "b2", "b3"}, {}, {"b21"}, {}, {}, {}, {}, {}};
  ASSERT_EQ(p.tree.size(), static_cast<int>(expected.size()));
  for (int i = 0; i < p.tree.size(); ++i) {
    const std::vector<int> &children = p.tree.nodes[i].children;
    std::vector<std::string> names;
    for (int c : children) {
      // The tree stores each link twice, as the child's parent and in the parent's list; both have
      // to agree.
      EXPECT_EQ(p.tree.nodes[c].parent, i);
      names.push_back(p.tree.nodes[c].name);
    }
    EXPECT_EQ(names, expected[i]) << p.tree.nodes[i].name;
    // Equal capacity and size mean that a list was allocated for exactly the children it holds,
    // which counts when a tree has very many nodes.
    EXPECT_EQ(children.capacity(), children.size()) << p.tree.nodes[i].name;
  }
}

TEST(JsonReader, DeepChainsReadWithoutALimit) {
  // Reading must not use the call stack once per level, or a chain this deep could overflow it.
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += R"({"name": "n", "children": [)";
  text += R"({"name": "leaf", "value": 3})";
  for (int i = 0; i < depth; ++i)
    text += "]}";
  const Parsed p = parse(text);
  ASSERT_TRUE(p.ok) << p.error;
  // Nodes 0 to 199999 are the chain and node 200000 is the leaf, so in this tree a node's index
  // equals its depth.
  ASSERT_EQ(p.tree.size(), depth + 1);
  EXPECT_EQ(p.tree.nodes[depth].parent, depth - 1);
  EXPECT_EQ(p.tree.nodes[depth].size, 3);
  EXPECT_EQ(p.tree.depths()[depth], depth);
  // Cut short deep down, the text is still located exactly.
  const Parsed cut = parse(text.substr(0, text.size() - 10));
  // Ten characters are cut off, which leaves size - 10 of them; the fault is one past the last, at
  // column size - 9.
  EXPECT_THAT(cut.error, StartsWith("doc.json:1:" + std::to_string(text.size() - 9) +
                                    ": malformed JSON: unexpected end of the document"));
}

TEST(JsonReader, FaultsAreReportedAfterTheWholeTextIsRead) {
  // A name written after the fault still appears in the path; a malformed text later on is
  // called malformed rather than the earlier content fault; a size field listed first wins
  // over a bad one listed later, wherever each stands.
  const Parsed late = parse(R"({"children": [{"value": -1, "name": "b"}], "name": "r"})");
  // When -1 is met, neither "b" nor "r" has been read. The message can name r/b only if the path
  // is put together after the end of the text.
  EXPECT_EQ(late.error, "doc.json: node 'r/b': size 'value' is negative: -1");
  const Parsed broken =
      parse(R"({"name": "r", "children": [{"name": "a", "value": -1}], "x": [tru]})");
  // The negative size comes earlier in this text, yet the syntax fault is what gets reported: a
  // content fault is held back until the text is known to be well formed.
  EXPECT_THAT(broken.error, StartsWith("doc.json:1:"));
  EXPECT_THAT(broken.error, HasSubstr("malformed JSON: expected a value"));
  const Parsed ranked =
      parse(R"({"name": "r", "children": [{"size": "12MB", "name": "a", "value": 3}]})");
  // "12MB" would be refused as a size by itself, but "value" ranks above "size", so the lower
  // field is not judged.
  ASSERT_TRUE(ranked.ok) << ranked.error;
  EXPECT_EQ(ranked.tree.nodes[1].size, 3);
}

TEST(JsonReader, ObjectsThatAreNoTreeAreRefusedWithTheirFields) {
  struct Case {
    const char *text;
    const char *fields;
  };
  // A lone object with a name and a valid size is refused as well, since one node makes no
  // hierarchy. Listing the fields lets the user see which one might have been meant for the
  // children.
  const Case cases[] = {
      {R"({"filesystem": [{"target": "/"}], "count": 1})", "its fields: 'filesystem', 'count';"},
      {R"({"name": "lonely", "value": 3})", "its fields: 'name', 'value';"},
      {R"({})", "its fields: none;"},
      // Control characters in keys are shown escaped, so the reason stays one line.
      {R"({"a\nb": 1, "\u0001": 2})", R"(its fields: 'a\nb', '\x01';)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_THAT(p.error, StartsWith("doc.json: the top-level object has no 'children' field"));
    EXPECT_THAT(p.error, HasSubstr(c.fields));
  }
}

TEST(JsonReader, FlatRecordsWithIdsAndParents) {
  // An id may be a number or a string, and "parent" and "parentId" both name the parent. The
  // record without a parent becomes the root, so no extra "doc" node is added above it.
  const Parsed p = parse(R"([{"id": 1, "name": "flare"},
      {"id": 2, "name": "analytics", "parent": 1},
      {"id": "3", "name": "cluster", "parentId": 2, "size": 3938},
      {"id": 4, "name": "vis", "parent": 1, "value": 12}])");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(rows(p.tree), (Rows{{"flare", 0},
                                {"flare/analytics", 0},
                                {"flare/analytics/cluster", 3938},
                                {"flare/vis", 12}}));
  struct Case {
    const char *text;
    const char *expected;
  };
  // Records are counted from 1 in the order of the array, so the second one is at fault in each
  // case. A parent that no record has as its id is an error, not a new root.
  const Case faults[] = {
      {R"([{"id": 1}, {"id": 2, "parent": 9}])", "doc.json: record 2: the parent '9'"},
      {R"([{"id": 1}, {"id": [2], "parent": 1}])",
       "doc.json: record 2: 'id' must be a string or a number, found an array"},
      {R"([{"id": 1}, 7])", "doc.json: record 2: a record must be an object, found a number"},
      {R"([{"id": 1}, {"id": 2, "parent": 1, "value": "big"}])",
       "doc.json: record 2: value 'value' is not a number: the string \"big\""},
  };
  for (const Case &c : faults) {
    SCOPED_TRACE(c.text);
    const Parsed f = parse(c.text);
    EXPECT_FALSE(f.ok);
    // The first message goes on after the part given here, so just the beginning is compared.
    EXPECT_THAT(f.error, StartsWith(c.expected));
    EXPECT_TRUE(f.tree.empty());
  }
}

TEST(JsonReader, ToolOutputsSayTheirSizesCountBytes) {
  const struct {
    const char *what;
    const char *text;
    // Whether the sizes are known to count bytes, which depends on the shape that was recognised
    // and not on the numbers alone.
    bool bytes;
  } cases[] = {
      {"tree -J -s", R"([{"type": "directory", "name": "d", "size": 4096, "contents": [
           {"type": "file", "name": "x", "size": 5}]}, {"type": "report"}])",
       true},
      {"tree -J: leaves counted", R"([{"type": "directory", "name": "d", "contents": [
           {"type": "file", "name": "x"}]}, {"type": "report"}])",
       false},
      {"ncdu -o", R"([1, 2, {}, [{"name": "/d", "asize": 4096}, {"name": "x", "dsize": 8}]])",
       true},
      {"lsblk -J", R"({"blockdevices": [{"name": "vda", "size": "1.5G"}]})", true},
      {"findmnt -J: mounts counted", R"({"filesystems": [{"target": "/"}]})", false},
      {"npm ls --json", R"({"name": "p", "dependencies": {"a": {}}})", false},
      {"chosen fields", R"({"name": "r", "children": [{"name": "x", "value": 5}]})", false},
      {"records", R"([{"id": 1}, {"id": 2, "parent": 1, "value": 5}])", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Hierarchy tree;
    std::string error;
    JsonForm form;
    // The optional last argument receives what was found out about the form. Leaf sizes are
    // required here, and still the listings without sizes are read, because their leaves are
    // counted instead.
    ASSERT_TRUE(readJson(c.text, "doc.json", "doc", JsonFields(), true, tree, error, &form))
        << error;
    // A tool's shape is not enough: the tree listing without sizes gives false. Sizes from plain
    // "value" fields or records give false too, since their unit is unknown.
    EXPECT_EQ(form.bytes, c.bytes);
  }
}

TEST(JsonReader, ToolShapesByHand) {
  // Sizes as lsblk prints them without --bytes; findmnt's mounts named below their parent.
  const Parsed devices = parse(R"({"blockdevices": [{"name": "vda", "size": "1.5G",
      "children": [{"name": "vda1", "size": "512M"}, {"name": "vda2", "size": "1K"}]},
      {"name": "sr0", "size": "0B"}]})");
  ASSERT_TRUE(devices.ok) << devices.error;
  // The suffixes are powers of 1024, so 1.5G is 1610612736. The disk vda keeps its own size
  // although it has partitions below it, and the list of devices gets the root "doc".
  EXPECT_EQ(rows(devices.tree), (Rows{{"doc", 0},
                                      {"doc/vda", 1.5 * 1024 * 1024 * 1024},
                                      {"doc/vda/vda1", 512.0 * 1024 * 1024},
                                      {"doc/vda/vda2", 1024},
                                      {"doc/sr0", 0}}));
  const Parsed mounts = parse(R"({"filesystems": [{"target": "/", "children": [
      {"target": "/sys", "children": [{"target": "/sys/fs/cgroup"}]},
      {"target": "/dev", "children": [{"target": "/dev", "fstype": "over"}]}]}]})");
  ASSERT_TRUE(mounts.ok) << mounts.error;
  // Mounts have no sizes, so each leaf counts 1 and inner nodes 0. The doubled slashes come from
  // joining names that begin with one: "/" and "/sys" give "//sys". Below /sys the mount
  // /sys/fs/cgroup is shortened to "fs/cgroup", while /dev mounted on /dev would have nothing left
  // and keeps its whole name.
  EXPECT_EQ(
      rows(mounts.tree),
      (Rows{{"/", 0}, {"//sys", 0}, {"//sys/fs/cgroup", 1}, {"//dev", 0}, {"//dev//dev", 1}}));
  // A hard-linked file counts once (per device), wherever its names stand.
  const Parsed links = parse(R"([1, 2, {}, [{"name": "/d", "dev": 7},
      {"name": "x", "dsize": 8, "ino": 5, "hlnkc": true},
      [{"name": "s"}, {"name": "y", "dsize": 8, "ino": 5, "nlink": 2},
                      {"name": "z", "dsize": 8, "ino": 5, "dev": 9, "nlink": 2},
                      {"name": "w", "dsize": 8, "ino": 5},
                      {"name": "v", "dsize": 8, "ino": -5, "dev": 1.5, "nlink": 2}]]])");
  ASSERT_TRUE(links.ok) << links.error;
  // y repeats inode 5 of x and stays in the tree with size 0. z has the same inode on device 9,
  // which is another file, and w is not marked as having several links, so both count. The
  // negative inode and fractional device of v cannot identify a file, so v counts in full.
  EXPECT_EQ(rows(links.tree), (Rows{{"/d", 0},
                                    {"/d/x", 8},
                                    {"/d/s", 0},
                                    {"/d/s/y", 0},
                                    {"/d/s/z", 8},
                                    {"/d/s/w", 8},
                                    {"/d/s/v", 8}}));
  struct Case {
    const char *text;
    const char *expected;
  };
  // A block device without a size is refused here because another one has a size; mixing the two
  // would make it vanish from the picture. The last case lacks the folder array of an ncdu export,
  // so it is read as a plain array of nodes, and its numbers are the fault.
  const Case faults[] = {
      {R"([1, 2, {"progname": "ncdu"}, []])", "doc.json: the ncdu export holds no scanned folder"},
      {R"([1, 2, {}, [{"name": "/d"}, 5]])",
       "doc.json: folder '/d': an entry must be an object or a folder's array, found a number"},
      {R"([{"type": "report", "directories": 0, "files": 0}])",
       "doc.json: the tree -J listing lists nothing"},
      {R"({"blockdevices": [{"name": "vda", "size": "lots"}]})",
       "doc.json: node 'doc/vda': size 'size' is not a number: the string \"lots\""},
      {R"({"blockdevices": [{"name": "a", "size": 1}, {"name": "b"}]})",
       "doc.json: node 'doc/b': a leaf needs a size ('size') when other nodes have one"},
      {R"([1, 2, 3])",
       "doc.json: node 'doc': the children of 'children' must be objects, found a number"},
  };
  for (const Case &c : faults) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text).error, c.expected);
  }
}
