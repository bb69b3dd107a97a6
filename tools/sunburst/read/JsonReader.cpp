// JSON hierarchies through simdjson's DOM parser, walked with an explicit stack so that the
// tree's depth is bounded by the parser's nesting limit and never by the call stack.
#include "read/JsonReader.h"

#include "read/JsonLocator.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace sunburst_cli {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

std::string describe(const element &e) {
  switch (e.type()) {
  case element_type::ARRAY:
    return "an array";
  case element_type::OBJECT:
    return "an object";
  case element_type::STRING:
    return "the string \"" + std::string(std::string_view(e.get_string())) + "\"";
  case element_type::BOOL:
    return bool(e.get_bool()) ? "true" : "false";
  case element_type::NULL_VALUE:
    return "null";
  default:
    return "a number";
  }
}

// A number element as text, shortest form that reads back the same.
std::string numberText(const element &e) {
  char buffer[32];
  std::to_chars_result r{};
  if (e.is_int64())
    r = std::to_chars(buffer, buffer + sizeof buffer, int64_t(e.get_int64()));
  else if (e.is_uint64())
    r = std::to_chars(buffer, buffer + sizeof buffer, uint64_t(e.get_uint64()));
  else
    r = std::to_chars(buffer, buffer + sizeof buffer, double(e.get_double()));
  return std::string(buffer, r.ptr);
}

std::string inQuotes(const std::string &path) {
  return "'" + path + "'";
}

class Builder {
public:
  Builder(const std::string &sourceName, const std::string &rootName, const JsonFields &fields,
          bool requireLeafSizes, Hierarchy &out, std::string &error)
      : sourceName_(sourceName), rootName_(rootName), fields_(fields),
        requireLeafSizes_(requireLeafSizes), out_(out), error_(error) {}

  bool build(const element &top) {
    std::vector<std::pair<element, int>> stack; // (object, parent index)
    if (top.is_array()) {
      simdjson::dom::array items = top.get_array();
      if (items.size() == 0)
        return fail(sourceName_ + ": the hierarchy has no nodes (empty array)");
      out_.addNode(rootName_, -1);
      pushChildren(items, 0, stack);
    } else if (top.is_object()) {
      stack.emplace_back(top, -1);
    } else {
      return fail(sourceName_ + ": the top level must be an object or an array of objects, not " +
                  describe(top));
    }
    while (!stack.empty()) {
      auto [value, parent] = stack.back();
      stack.pop_back();
      if (!value.is_object()) {
        return fail(sourceName_ + ": node " + inQuotes(out_.pathOf(parent)) + ": the children of " +
                    inQuotes(fields_.children) + " must be objects, found " + describe(value));
      }
      if (!node(value, parent, stack))
        return false;
    }
    return true;
  }

private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Pushes the children so that they come off the stack in their written order.
  static void pushChildren(const simdjson::dom::array &items, int parent,
                           std::vector<std::pair<element, int>> &stack) {
    const std::size_t first = stack.size();
    for (element child : items)
      stack.emplace_back(child, parent);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }

  bool node(const element &object, int parent, std::vector<std::pair<element, int>> &stack) {
    simdjson::dom::object fields = object.get_object();
    std::string name;
    element nameValue, childrenValue, sizeValue;
    bool hasName = false, hasChildren = false, hasSize = false;
    std::size_t sizeRank = fields_.sizes.size();
    std::string sizeKey;
    for (auto field : fields) {
      const std::string_view key = field.key;
      if (!hasName && key == fields_.name) {
        nameValue = field.value;
        hasName = true;
      } else if (!hasChildren && key == fields_.children) {
        childrenValue = field.value;
        hasChildren = true;
      } else {
        // The earliest-listed size field wins, wherever it stands in the object.
        for (std::size_t r = 0; r < sizeRank; ++r)
          if (key == fields_.sizes[r]) {
            sizeRank = r;
            sizeValue = field.value;
            sizeKey = fields_.sizes[r];
            hasSize = true;
            break;
          }
      }
    }
    if (hasName) {
      if (nameValue.is_string())
        name = std::string(std::string_view(nameValue.get_string()));
      else if (nameValue.is_number())
        name = numberText(nameValue);
      else if (!nameValue.is_null())
        return fail(sourceName_ + ": " +
                    (parent < 0 ? std::string("the root's ")
                                : "a child of " + inQuotes(out_.pathOf(parent)) + ": its ") +
                    inQuotes(fields_.name) + " must be a string, found " + describe(nameValue));
    }
    const auto path = [&] { return inQuotes(childPath(parent, name)); };
    const bool hasChildArray = hasChildren && !childrenValue.is_null();
    if (hasChildArray && !childrenValue.is_array())
      return fail(sourceName_ + ": node " + path() + ": " + inQuotes(fields_.children) +
                  " must be an array, found " + describe(childrenValue));
    const bool leaf = !hasChildArray || simdjson::dom::array(childrenValue.get_array()).size() == 0;
    double size = 0;
    if (hasSize) {
      if (!sizeValue.is_number())
        return fail(sourceName_ + ": node " + path() + ": size " + inQuotes(sizeKey) +
                    " is not a number: " + describe(sizeValue));
      size = sizeValue.get_double();
      if (size < 0)
        return fail(sourceName_ + ": node " + path() + ": size " + inQuotes(sizeKey) +
                    " is negative: " + numberText(sizeValue));
    } else if (leaf && requireLeafSizes_) {
      std::string wanted;
      for (std::size_t r = 0; r < fields_.sizes.size(); ++r)
        wanted += (r == 0 ? "" : " or ") + inQuotes(fields_.sizes[r]);
      return fail(sourceName_ + ": node " + path() + ": a leaf needs a size (" + wanted +
                  "), or run with --no-leaf-size");
    }
    const int index = out_.addNode(std::move(name), parent, size);
    if (!leaf)
      pushChildren(childrenValue.get_array(), index, stack);
    return true;
  }

  std::string childPath(int parent, const std::string &name) const {
    return parent < 0 ? name : out_.pathOf(parent) + "/" + name;
  }

  const std::string &sourceName_;
  const std::string &rootName_;
  const JsonFields &fields_;
  bool requireLeafSizes_;
  Hierarchy &out_;
  std::string &error_;
};

} // namespace

bool readJson(const std::string &content, const std::string &sourceName,
              const std::string &rootName, const JsonFields &fields, bool requireLeafSizes,
              Hierarchy &out, std::string &error) {
  out.nodes.clear();
  simdjson::dom::parser parser;
  element top;
  const simdjson::error_code code = parser.parse(content).get(top);
  if (code != simdjson::SUCCESS) {
    JsonSyntaxError fault;
    if (findJsonSyntaxError(content, simdjson::DEFAULT_MAX_DEPTH, fault)) {
      std::size_t line, column;
      lineAndColumn(content, fault.offset, line, column);
      error = sourceName + ":" + std::to_string(line) + ":" + std::to_string(column) +
              ": malformed JSON: " + fault.what;
    } else {
      error = sourceName + ": malformed JSON: " + simdjson::error_message(code);
    }
    return false;
  }
  Builder builder(sourceName, rootName, fields, requireLeafSizes, out, error);
  if (!builder.build(top)) {
    out.nodes.clear();
    return false;
  }
  return true;
}

} // namespace sunburst_cli
