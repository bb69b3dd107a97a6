// The plain JSON walk: which texts it reads itself and which it leaves to the general reader,
// and that a text it reads gives the tree the general reader gives.
#include "read/PlainJsonTree.h"
#include "read/JsonReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sunburst_cli;

namespace {

// The plain walk's outcome on `text` with the default fields, leaf sizes required.
PlainWalk plainWalk(const std::string &text, Hierarchy &tree) {
  // simdjson reads a little past the end of the text, so it needs this padded copy. The document
  // refers to both the copy and the parser, and both must live until the walk returns.
  const simdjson::padded_string padded(text);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  JsonTopLevel top;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(parser.iterate(padded).get(doc), simdjson::SUCCESS) << text;
  EXPECT_EQ(recogniseJsonShape(doc, JsonFields(), top), simdjson::SUCCESS) << text;
  return readPlainJsonTree(doc, top.shape, jsonShapeFields(top.shape, JsonFields(), true), "doc",
                           tree);
}

// Every node as "name size parent [children]", in index order.
std::vector<std::string> described(const Hierarchy &tree) {
  std::vector<std::string> lines;
  for (const HierarchyNode &n : tree.nodes) {
    // std::to_string prints six decimals, so a size of 2 reads "2.000000"; the root's parent is
    // -1.
    std::string line = n.name + " " + std::to_string(n.size) + " " + std::to_string(n.parent);
    for (int c : n.children)
      line += " " + std::to_string(c);
    lines.push_back(line);
  }
  return lines;
}

// Pins the border between the outcomes. Fields in either order, an array at the top and a size on
// a node with children are read. Valid JSON outside the form, such as an unknown or repeated
// field, a leaf without a size or an empty children list, is NotPlain, and so is a second value
// after the first. Fault is for a broken token, here 1x.
TEST(PlainJsonTree, ReadsOnlyThePlainForm) {
  struct Case {
    const char *text;
    PlainWalk outcome;
  };
  const Case cases[] = {
      {R"({"name": "r", "children": [{"name": "a", "value": 1}, {"size": 2, "name": "b"}]})",
       PlainWalk::Read},
      {R"([{"name": "a", "value": 1}, {"name": "b", "children": [{"value": 2}]}])",
       PlainWalk::Read},
      {R"({"name": "r", "value": 9, "children": [{"name": "a", "value": 1}]})", PlainWalk::Read},
      {R"({"name": 12, "children": [{"name": "a", "value": 1}]})", PlainWalk::NotPlain},
      {R"({"name": "r", "id": 1, "children": [{"name": "a", "value": 1}]})", PlainWalk::NotPlain},
      {R"({"name": "r", "name": "s", "children": [{"value": 1}]})", PlainWalk::NotPlain},
      {R"({"name": "r", "children": [{"value": 1, "size": 2}]})", PlainWalk::NotPlain},
      {R"({"name": "r", "children": [{"value": -1}]})", PlainWalk::NotPlain},
      {R"({"name": "r", "children": [{"name": "leaf"}]})", PlainWalk::NotPlain},
      {R"({"name": "r", "children": [{"name": "a", "children": []}]})", PlainWalk::NotPlain},
      {R"({"name": "r", "children": {"a": {"value": 1}}})", PlainWalk::NotPlain},
      {R"({"name": "r", "children": [3]})", PlainWalk::NotPlain},
      {R"({"name": "r", "children": null, "value": 1})", PlainWalk::NotPlain},
      {R"([])", PlainWalk::NotPlain},
      {R"({"name": "r", "children": [{"value": 1}]} {})", PlainWalk::NotPlain},
      {R"({"name": "r", "children": [{"value": 1x}]})", PlainWalk::Fault},
  };
  for (const Case &c : cases) {
    // A fresh tree for each case, so nothing left by one walk can affect the next.
    Hierarchy tree;
    EXPECT_EQ(plainWalk(c.text, tree), c.outcome) << c.text;
  }
}

TEST(PlainJsonTree, GivesTheTreeTheGeneralReaderGives) {
  // Each text is read as it is (the plain walk) and with a field the tree does not use added to
  // its first object (the general reader), which changes nothing in the tree.
  const std::vector<std::string> texts = {
      R"({"name": "r", "children": [{"name": "a", "value": 1.5},
          {"name": "b", "value": 4, "children": [{"name": "b1", "size": 2}, {"name": "b2", "value": 0}]},
          {"name": "c\u00e9\n", "children": [{"name": "c1", "value": 1e3}]}, {"value": 7}]})",
      R"([{"name": "a", "value": 1}, {"children": [{"name": "x", "value": 3}], "name": "b"}])",
  };
  for (const std::string &text : texts) {
    Hierarchy plain, general;
    std::string error;
    JsonForm plainForm, generalForm;
    ASSERT_TRUE(readJson(text, "doc.json", "doc", JsonFields(), true, plain, error, &plainForm))
        << error;
    // Walks the text directly as well, to prove it has the plain form; without this the comparison
    // below could be between two runs of the general reader.
    Hierarchy walked;
    ASSERT_EQ(plainWalk(text, walked), PlainWalk::Read) << text;
    // The position just after the first brace: 1 for the object text, 2 for the array text, where
    // the field lands in the first element.
    const std::size_t first = text.find('{') + 1;
    const std::string extended =
        text.substr(0, first) + R"("extra": [1, {"x": null}], )" + text.substr(first);
    // The added field must really turn the plain walk away, or the second read would not exercise
    // the general reader.
    ASSERT_EQ(plainWalk(extended, walked), PlainWalk::NotPlain) << extended;
    ASSERT_TRUE(
        readJson(extended, "doc.json", "doc", JsonFields(), true, general, error, &generalForm))
        << error;
    // The rows hold indices of parents and children, so the two readers must also number the nodes
    // alike.
    EXPECT_EQ(described(plain), described(general)) << text;
    EXPECT_EQ(plainForm.description, generalForm.description);
    EXPECT_EQ(plainForm.bytes, generalForm.bytes);
    // Child lists of the plainly read tree must carry no spare capacity; the general reader's tree
    // is not held to this.
    for (const HierarchyNode &n : plain.nodes)
      EXPECT_EQ(n.children.capacity(), n.children.size()) << n.name;
  }
}

// Passes false for required leaf sizes, where the other tests pass true. The leaf "a" then reads
// with size 0 instead of being refused, and "b" keeps its 2.
TEST(PlainJsonTree, LeavesWithoutSizesWhenNoneAreNeeded) {
  const std::string text =
      R"({"name": "r", "children": [{"name": "a"}, {"name": "b", "value": 2}]})";
  Hierarchy tree;
  std::string error;
  ASSERT_TRUE(readJson(text, "doc.json", "doc", JsonFields(), false, tree, error)) << error;
  EXPECT_EQ(described(tree),
            (std::vector<std::string>{"r 0.000000 -1 1 2", "a 0.000000 0", "b 2.000000 0"}));
}

} // namespace
