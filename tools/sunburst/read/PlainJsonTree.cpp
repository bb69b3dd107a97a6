// The plain walk: one frame per open object, which also holds the walk over its children array
// while that is open, on a stack rather than the call stack, so any depth reads.
#include "read/PlainJsonTree.h"

#include <cstdint>
#include <vector>

namespace sunburst_cli {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

simdjson::simdjson_result<std::string_view> jsonKey(od::field &field) {
  const char *start = field.key().raw();
  const char *end = start;
  while (*end != '"' && *end != '\\')
    ++end;
  if (*end == '"')
    return std::string_view(start, static_cast<std::size_t>(end - start));
  return field.unescaped_key();
}

namespace {

constexpr std::uint8_t NAME = 1, CHILDREN = 2, SIZE = 4; // fields met in an object

// A node's object being read, and its children array while that is open.
struct Open {
  od::object_iterator field;
  od::array_iterator child;
  int node = -1;
  std::size_t opened = 0;    // where the array's nodes start among the open children
  std::uint8_t seen = 0;     // NAME, CHILDREN, SIZE
  bool inChildren = false;   // the walk is in the children array
  bool fieldStarted = false; // `field` stands on a field already read
  bool childStarted = false; // `child` stands on an element already read
  bool noObject = false;     // the root of an array of nodes: only its children are read
};

// simdjson's container iterators know their own end (their container closed).
template <typename Iterator> bool atEnd(const Iterator &at) {
  return !(at != at);
}

class PlainWalker {
public:
  PlainWalker(const JsonNodeFields &fields, Hierarchy &out) : fields_(fields), out_(out) {}

  PlainWalk walk(od::document &doc, JsonShape shape, const std::string &rootName) {
    Open root;
    if (shape == JsonShape::Nested) {
      out_.addNode("", -1);
      od::object object;
      if (error_code e = doc.get_object().get(object))
        return fault(e);
      if (error_code e = object.begin().get(root.field))
        return fault(e);
    } else {
      out_.addNode(rootName, -1);
      od::array array;
      if (error_code e = doc.get_array().get(array))
        return fault(e);
      if (error_code e = array.begin().get(root.child))
        return fault(e);
      root.inChildren = root.noObject = true;
    }
    root.node = 0;
    stack_.push_back(root);
    while (!stack_.empty()) {
      const PlainWalk step = stack_.back().inChildren ? nextChild() : nextField();
      if (step != PlainWalk::Read)
        return step;
    }
    const char *left = nullptr;
    if (doc.current_location().get(left) == SUCCESS)
      return PlainWalk::NotPlain; // text after the top level
    // The general reader has something to say about a tree that is no tree.
    if (shape == JsonShape::Nested ? !rootHadChildren_ : out_.size() == 1)
      return PlainWalk::NotPlain;
    return PlainWalk::Read;
  }

private:
  PlainWalk fault(error_code e) {
    return e == simdjson::INCORRECT_TYPE ? PlainWalk::NotPlain : PlainWalk::Fault;
  }

  // Steps the top frame's children array on: opens the next child's object, or closes the
  // array at its end.
  PlainWalk nextChild() {
    Open &f = stack_.back();
    if (f.childStarted)
      ++f.child;
    f.childStarted = true;
    if (atEnd(f.child)) {
      const auto first = openChildren_.begin() + static_cast<std::ptrdiff_t>(f.opened);
      out_.nodes[f.node].children.assign(first, openChildren_.end());
      openChildren_.erase(first, openChildren_.end());
      f.inChildren = false;
      if (f.noObject)
        stack_.pop_back();
      return PlainWalk::Read;
    }
    od::value item;
    od::object object;
    Open child;
    if (error_code e = (*f.child).get(item))
      return fault(e);
    if (error_code e = item.get_object().get(object))
      return fault(e);
    if (error_code e = object.begin().get(child.field))
      return fault(e);
    child.node = out_.size();
    const int parent = f.node;
    HierarchyNode &n = out_.nodes.emplace_back();
    n.parent = parent;
    openChildren_.push_back(child.node);
    stack_.push_back(child); // `f` is not used after this
    return PlainWalk::Read;
  }

  // Steps the top frame's object on: reads its next field, or closes the node at its end.
  PlainWalk nextField() {
    Open &f = stack_.back();
    if (f.fieldStarted)
      ++f.field;
    f.fieldStarted = true;
    HierarchyNode &n = out_.nodes[f.node];
    if (atEnd(f.field)) {
      if ((f.seen & SIZE) == 0 && n.children.empty() && fields_.missing != MissingLeafSize::Allowed)
        return PlainWalk::NotPlain; // a leaf without a size
      if (f.node == 0)
        rootHadChildren_ = (f.seen & CHILDREN) != 0;
      stack_.pop_back();
      return PlainWalk::Read;
    }
    od::field field;
    std::string_view key;
    if (error_code e = (*f.field).get(field))
      return fault(e);
    if (error_code e = jsonKey(field).get(key))
      return fault(e);
    const std::uint8_t kind = kindOf(key);
    if (kind == 0 || (f.seen & kind) != 0)
      return PlainWalk::NotPlain; // another field, or one given twice
    f.seen |= kind;
    if (kind == NAME) {
      std::string_view name;
      if (error_code e = field.value().get_string().get(name))
        return fault(e);
      n.name = std::string(name);
    } else if (kind == CHILDREN) {
      od::array array;
      if (error_code e = field.value().get_array().get(array))
        return fault(e);
      if (error_code e = array.begin().get(f.child))
        return fault(e);
      f.inChildren = true;
      f.childStarted = false;
      f.opened = openChildren_.size();
    } else {
      od::number number;
      if (error_code e = field.value().get_number().get(number))
        return fault(e);
      const double size = number.as_double();
      if (size < 0)
        return PlainWalk::NotPlain;
      n.size = size;
    }
    return PlainWalk::Read;
  }

  // What a key is to the tree, in the order the general reader tells them apart; 0: none.
  std::uint8_t kindOf(std::string_view key) const {
    if (key == fields_.name)
      return NAME;
    if (key == fields_.children)
      return CHILDREN;
    for (const std::string &size : fields_.sizes)
      if (key == size)
        return SIZE;
    return 0;
  }

  const JsonNodeFields &fields_;
  Hierarchy &out_;
  std::vector<Open> stack_;
  std::vector<int> openChildren_; // the nodes met so far in every open children array
  bool rootHadChildren_ = false;
};

} // namespace

PlainWalk readPlainJsonTree(od::document &doc, JsonShape shape, const JsonNodeFields &fields,
                            const std::string &rootName, Hierarchy &out) {
  if ((shape != JsonShape::Nested && shape != JsonShape::NestedArray) || fields.children.empty() ||
      fields.unitSizes)
    return PlainWalk::NotPlain;
  return PlainWalker(fields, out).walk(doc, shape, rootName);
}

} // namespace sunburst_cli
