// JSON hierarchies through simdjson's on-demand parser: one forward pass over the text, straight
// into the Hierarchy, with an explicit stack of open containers instead of recursion, so any
// depth reads in memory linear in the input. Every value is read, also those the tree does not
// use, so a malformed text is always refused; the hand-written scan in JsonLocator then says
// where. A content fault does not stop the pass: it goes on to the end, so that a malformed text
// is still called malformed and the paths in the message hold names written after the fault.
#include "read/JsonReader.h"

#include "ReadyPages.h"
#include "read/InputFile.h"
#include "read/JsonLocator.h"
#include "read/JsonShape.h"
#include "read/PlainJsonTree.h"
#include "tree/RecordTree.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace sunburst_cli {

namespace {

namespace od = simdjson::ondemand;
using od::json_type;
using simdjson::error_code;
using simdjson::SUCCESS;

static_assert(INPUT_READ_PADDING >= simdjson::SIMDJSON_PADDING,
              "whole-file reads leave the room the parser reads past the end");

// Text from the document as a message shows it: control characters escaped ("\n", "\x01"),
// so that a reason stays on one line.
std::string visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (byte < 0x20 || byte == 0x7f) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    } else
      out += c;
  }
  return out;
}

std::string inQuotes(std::string_view text) {
  return "'" + visible(text) + "'";
}

// The shortest text that reads back as the same number.
std::string numberText(od::number n) {
  char buffer[32];
  std::to_chars_result r{};
  switch (n.get_number_type()) {
  case od::number_type::signed_integer:
    r = std::to_chars(buffer, buffer + sizeof buffer, n.get_int64());
    break;
  case od::number_type::unsigned_integer:
    r = std::to_chars(buffer, buffer + sizeof buffer, n.get_uint64());
    break;
  default:
    r = std::to_chars(buffer, buffer + sizeof buffer, n.get_double());
  }
  return std::string(buffer, r.ptr);
}

// A content fault, its message made when the pass is over: the node's path then holds names
// written after the fault was met.
struct Fault {
  int pathNode = -1; // the node whose path goes between `before` and `after`; -1: none
  std::string before, after;
};

// One open container of the walk.
struct Frame {
  enum class Kind : std::uint8_t {
    Node,          // a node's object: its fields
    Children,      // a children array: one node per element
    KeyedChildren, // a children object: one node per member, named by its key
    Wrapper,       // a top-level object around the nodes' array (lsblk, findmnt)
    Folder,        // ncdu: a folder's array, its own object first
    Export,        // ncdu: the top-level array
    Records,       // the top-level array of records
    Record,        // one record's object
    AnyArray,      // an array the tree does not use, read to check it
    AnyObject,     // the same for an object
  };
  // A walk over a container: an object's members (od::object) or an array's elements.
  template <typename Container, typename Iterator> struct Walk {
    Iterator at;
    // Stands the walk on the first item of `value`, which must be such a container.
    template <typename Value> error_code open(Value &value) {
      Container container;
      if (error_code e = value.template get<Container>().get(container))
        return e;
      return container.begin().get(at);
    }
  };
  using ObjectWalk = Walk<od::object, od::object_iterator>;
  using ArrayWalk = Walk<od::array, od::array_iterator>;

  Kind kind;
  bool started : 1;          // the walk stands on an item already handled
  bool namedByKey : 1;       // Node: named by its key, its name field is only checked
  bool sawChildren : 1;      // Node: it has the children field; Wrapper: the nodes' array
  bool report : 1;           // Node: a tree -J report entry, dropped at its end
  bool broken : 1;           // Folder: its own object was missing, items are only checked
  bool folder : 1;           // Node: an ncdu folder's own object
  std::int8_t sizeRank = -1; // Node: rank of the best size field met
  std::uint32_t seen = 0;    // Node, Record: bits of the fields met, for duplicates
  int node = -1;             // Node: itself; children, Folder: the parent (then the folder)
  int position = 0;          // items met so far
  std::size_t opened = 0;    // Children: where its nodes start in openChildren_
  std::variant<ObjectWalk, ArrayWalk> walk;
};

// The walk's stack: frames in chunks that stay allocated once made, so a deep chain grows it
// without moving what it holds, and a walk that goes up and down across a chunk's edge
// allocates nothing.
class FrameStack {
public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  Frame &operator[](std::size_t i) { return chunks_[i / CHUNK][i % CHUNK]; }
  Frame &back() { return (*this)[size_ - 1]; }
  void push_back(const Frame &frame) {
    if (size_ == chunks_.size() * CHUNK)
      chunks_.push_back(std::make_unique<Frame[]>(CHUNK));
    (*this)[size_++] = frame;
  }
  void pop_back() { --size_; }

private:
  static constexpr std::size_t CHUNK = 1024;
  std::vector<std::unique_ptr<Frame[]>> chunks_;
  std::size_t size_ = 0;
};

// simdjson's container iterators know their own end (their container closed): the end
// iterator that a loop compares them with carries nothing, so frames keep none.
template <typename Iterator> bool atEnd(const Iterator &at) {
  return !(at != at);
}

constexpr std::uint32_t NAME_BIT = 1, CHILDREN_BIT = 2, TYPE_BIT = 4; // node fields
constexpr std::uint32_t ID_BIT = 2, PARENT_BIT = 4;                   // record fields
constexpr int FIRST_SIZE_BIT = 4; // sizes of rank r use bit 4 + r; ranks past 27 are not tracked

std::uint32_t sizeBit(std::size_t rank) {
  return rank + FIRST_SIZE_BIT < 32 ? std::uint32_t(1) << (rank + FIRST_SIZE_BIT) : 0;
}

class Walker {
public:
  Walker(od::document &doc, JsonShape shape, JsonNodeFields fields, const std::string &sourceName,
         const std::string &rootName, Hierarchy &out)
      : doc_(doc), shape_(shape), fields_(std::move(fields)), sourceName_(sourceName),
        rootName_(rootName), out_(out), records_({sourceName, RecordUnit::Record}) {}

  // Walks the whole document. An error is a malformed text; content faults are in fault().
  error_code walk(const JsonTopLevel &top) {
    if (error_code e = start())
      return e;
    while (!stack_.empty()) {
      const std::size_t at = stack_.size() - 1;
      if (std::holds_alternative<Frame::ObjectWalk>(stack_[at].walk)) {
        Frame::ObjectWalk *w = nextItem<Frame::ObjectWalk>(at);
        if (w == nullptr)
          continue;
        od::field field;
        std::string_view key;
        if (error_code e = (*w->at).get(field))
          return e;
        if (error_code e = jsonKey(field).get(key))
          return e;
        if (error_code e = onField(at, key, field.value()))
          return e;
      } else {
        Frame::ArrayWalk *w = nextItem<Frame::ArrayWalk>(at);
        if (w == nullptr)
          continue;
        od::value item;
        if (error_code e = (*w->at).get(item))
          return e;
        if (error_code e = onItem(at, item))
          return e;
        ++stack_[at].position;
      }
    }
    const char *left = nullptr;
    if (doc_.current_location().get(left) == SUCCESS)
      return simdjson::TAPE_ERROR; // text after the top-level value, or a dead iterator
    complete(top);
    return SUCCESS;
  }

  // Whether no node had a size, so every leaf was given 1.
  bool countedLeaves() const {
    return fields_.missing == MissingLeafSize::CountIfNone && !anySize_;
  }

  // Whether the sizes read count bytes.
  bool readBytes() const { return fields_.bytes && !countedLeaves(); }

  // The first content fault as its one-line message, or nothing.
  std::optional<std::string> fault() const {
    if (!builderError_.empty())
      return builderError_;
    if (!fault_)
      return std::nullopt;
    std::string message = sourceName_ + ": " + fault_->before;
    if (fault_->pathNode >= 0)
      message += inQuotes(out_.pathOf(fault_->pathNode));
    return message + fault_->after;
  }

private:
  void noteFault(int pathNode, std::string before, std::string after) {
    if (!fault_)
      fault_ = Fault{pathNode, std::move(before), std::move(after)};
  }
  void noteFault(std::string message) { noteFault(-1, std::move(message), ""); }

  std::string recordPlace(int record) const { return "record " + std::to_string(record) + ": "; }

  // Opens a frame of `kind` over `value`, walked as Walk says (an object's members or an
  // array's elements).
  template <typename Walk, typename Value>
  error_code push(Value &value, Frame::Kind kind, int node) {
    Walk w;
    if (error_code e = w.open(value))
      return e;
    Frame f{};
    f.kind = kind;
    f.node = node;
    f.walk = w;
    stack_.push_back(f);
    if (kind == Frame::Kind::KeyedChildren)
      keys_.emplace_back();
    if (kind == Frame::Kind::Children)
      stack_.back().opened = openChildren_.size();
    return SUCCESS;
  }
  template <typename Value> error_code pushObject(Value &value, Frame::Kind kind, int node) {
    return push<Frame::ObjectWalk>(value, kind, node);
  }
  template <typename Value> error_code pushArray(Value &value, Frame::Kind kind, int node) {
    return push<Frame::ArrayWalk>(value, kind, node);
  }

  // Moves the walk of the frame at `at` (the top one) to its next item and returns it; at the
  // walk's end closes the frame and returns null.
  template <typename Walk> Walk *nextItem(std::size_t at) {
    Frame &f = stack_[at];
    Walk &w = std::get<Walk>(f.walk);
    if (f.started)
      ++w.at;
    f.started = true;
    if (!atEnd(w.at))
      return &w;
    finish(at);
    return nullptr;
  }

  // Reads any value, checking it; containers are walked later through frames. When `shown`
  // is given it gets a description for messages ("an object", "the string \"12\"", ...).
  template <typename Value> error_code take(Value &value, std::string *shown = nullptr) {
    json_type type;
    if (error_code e = value.type().get(type))
      return e;
    std::string text;
    switch (type) {
    case json_type::object:
      text = "an object";
      if (error_code e = pushObject(value, Frame::Kind::AnyObject, -1))
        return e;
      break;
    case json_type::array:
      text = "an array";
      if (error_code e = pushArray(value, Frame::Kind::AnyArray, -1))
        return e;
      break;
    case json_type::string: {
      std::string_view s;
      if (error_code e = value.get_string().get(s))
        return e;
      if (shown)
        text = "the string \"" + visible(s) + "\"";
      break;
    }
    case json_type::number: {
      od::number n;
      if (error_code e = value.get_number().get(n))
        return e;
      text = "a number";
      break;
    }
    case json_type::boolean: {
      bool b = false;
      if (error_code e = value.get_bool().get(b))
        return e;
      text = b ? "true" : "false";
      break;
    }
    case json_type::null: {
      bool null = false;
      if (error_code e = value.is_null().get(null))
        return e;
      if (!null)
        return simdjson::N_ATOM_ERROR;
      text = "null";
      break;
    }
    }
    if (shown)
      *shown = std::move(text);
    return SUCCESS;
  }

  // A name or an id: a string or a number as text; null gives nothing. False in `ok` for any
  // other value, described in `shown`.
  error_code takeText(od::value value, std::optional<std::string> &text, bool &ok,
                      std::string &shown) {
    json_type type;
    if (error_code e = value.type().get(type))
      return e;
    ok = true;
    if (type == json_type::string) {
      std::string_view s;
      if (error_code e = value.get_string().get(s))
        return e;
      text = std::string(s);
    } else if (type == json_type::number) {
      od::number n;
      if (error_code e = value.get_number().get(n))
        return e;
      text = numberText(n);
    } else if (type == json_type::null) {
      return take(value);
    } else {
      ok = false;
      return take(value, &shown);
    }
    return SUCCESS;
  }

  // A size: a number >= 0 (or, where the shape allows, text with a unit). On a content fault
  // `size` stays empty and `fault` says why.
  error_code takeSize(od::value value, const std::string &key, std::optional<double> &size,
                      std::string &fault) {
    json_type type;
    if (error_code e = value.type().get(type))
      return e;
    if (type == json_type::number) {
      od::number n;
      if (error_code e = value.get_number().get(n))
        return e;
      const double v = n.as_double();
      if (v < 0)
        fault = ": size " + inQuotes(key) + " is negative: " + numberText(n);
      else
        size = v;
      return SUCCESS;
    }
    if (type == json_type::string && fields_.unitSizes) {
      std::string_view s;
      if (error_code e = value.get_string().get(s))
        return e;
      size = sizeWithUnit(s);
      if (!size)
        fault = ": size " + inQuotes(key) + " is not a number: the string \"" + visible(s) + "\"";
      return SUCCESS;
    }
    std::string shown;
    if (error_code e = take(value, &shown))
      return e;
    fault = ": size " + inQuotes(key) + " is not a number: " + shown;
    return SUCCESS;
  }

  error_code start() {
    switch (shape_) {
    case JsonShape::Nested:
    case JsonShape::Packages:
      return pushObject(doc_, Frame::Kind::Node, out_.addNode("", -1));
    case JsonShape::NestedArray:
    case JsonShape::TreeListing:
      return pushArray(doc_, Frame::Kind::Children, out_.addNode(rootName_, -1));
    case JsonShape::BlockDevices:
    case JsonShape::Mounts:
      return pushObject(doc_, Frame::Kind::Wrapper, out_.addNode(rootName_, -1));
    case JsonShape::DiskUsage:
      return pushArray(doc_, Frame::Kind::Export, -1);
    case JsonShape::Records:
      return pushArray(doc_, Frame::Kind::Records, -1);
    }
    return SUCCESS;
  }

  error_code onField(std::size_t at, std::string_view key, od::value value) {
    switch (stack_[at].kind) {
    case Frame::Kind::Node:
      return onNodeField(at, key, value);
    case Frame::Kind::KeyedChildren:
      return onKeyedChild(at, key, value);
    case Frame::Kind::Record:
      return onRecordField(at, key, value);
    case Frame::Kind::Wrapper:
      if (key == (shape_ == JsonShape::Mounts ? "filesystems" : "blockdevices") &&
          !stack_[at].sawChildren) {
        stack_[at].sawChildren = true;
        return pushArray(value, Frame::Kind::Children, stack_[at].node);
      }
      return take(value);
    default:
      return take(value);
    }
  }

  error_code onItem(std::size_t at, od::value item) {
    const Frame f = stack_[at];
    switch (f.kind) {
    case Frame::Kind::Children:
      return onChild(f, item);
    case Frame::Kind::Folder:
      return onFolderItem(at, item);
    case Frame::Kind::Export:
      if (f.position == 3) {
        json_type type;
        if (error_code e = item.type().get(type))
          return e;
        if (type == json_type::array) {
          devices_.push_back(0);
          return pushArray(item, Frame::Kind::Folder, -1);
        }
        std::string shown;
        if (error_code e = take(item, &shown))
          return e;
        noteFault("the ncdu export's fourth element must be the scanned folder's array, found " +
                  shown);
        return SUCCESS;
      }
      return take(item);
    case Frame::Kind::Records: {
      json_type type;
      if (error_code e = item.type().get(type))
        return e;
      if (type == json_type::object) {
        record_ = TreeRecord{};
        record_.origin = static_cast<std::size_t>(f.position) + 1;
        return pushObject(item, Frame::Kind::Record, f.position + 1);
      }
      std::string shown;
      if (error_code e = take(item, &shown))
        return e;
      noteFault(recordPlace(f.position + 1) + "a record must be an object, found " + shown);
      return SUCCESS;
    }
    default:
      return take(item);
    }
  }

  error_code onChild(const Frame &f, od::value item) {
    json_type type;
    if (error_code e = item.type().get(type))
      return e;
    if (type == json_type::object) {
      // Listed among its parent's children when the array closes, all at once.
      const int child = out_.size();
      HierarchyNode &n = out_.nodes.emplace_back();
      n.parent = f.node;
      openChildren_.push_back(child);
      return pushObject(item, Frame::Kind::Node, child);
    }
    std::string shown;
    if (error_code e = take(item, &shown))
      return e;
    noteFault(f.node, "node ",
              ": the children of " + inQuotes(fields_.children) + " must be objects, found " +
                  shown);
    return SUCCESS;
  }

  error_code onKeyedChild(std::size_t at, std::string_view key, od::value value) {
    const int parent = stack_[at].node;
    if (!keys_.back().insert(key).second) {
      noteFault(parent, "node ",
                ": child " + inQuotes(key) + " is given twice in " + inQuotes(fields_.children));
      return take(value);
    }
    json_type type;
    if (error_code e = value.type().get(type))
      return e;
    if (type == json_type::object) {
      const int child = out_.addNode(std::string(key), parent);
      if (error_code e = pushObject(value, Frame::Kind::Node, child))
        return e;
      stack_.back().namedByKey = true;
      return SUCCESS;
    }
    std::string shown;
    if (error_code e = take(value, &shown))
      return e;
    noteFault(parent, "node ",
              ": child " + inQuotes(key) + " in " + inQuotes(fields_.children) +
                  " must be an object, found " + shown);
    return SUCCESS;
  }

  // True when the key was met before in this frame; notes the fault.
  bool metTwice(std::size_t at, std::uint32_t bit, std::string_view key) {
    Frame &f = stack_[at];
    if (bit != 0 && (f.seen & bit) != 0) {
      if (f.kind == Frame::Kind::Record)
        noteFault(recordPlace(f.node) + inQuotes(key) + " is given twice");
      else
        noteFault(f.node, "node ", ": " + inQuotes(key) + " is given twice");
      return true;
    }
    f.seen |= bit;
    return false;
  }

  int sizeRankOf(std::string_view key) const {
    for (std::size_t r = 0; r < fields_.sizes.size(); ++r)
      if (key == fields_.sizes[r])
        return static_cast<int>(r);
    return -1;
  }

  // The rank of size field `key` when its value gives the frame's size, -1 when the value is
  // only to be checked: not a size field, one given twice (a fault), or ranked after a size
  // field met before.
  int sizeRankToRead(std::size_t at, std::string_view key) {
    const int rank = sizeRankOf(key);
    if (rank < 0 || metTwice(at, sizeBit(static_cast<std::size_t>(rank)), key))
      return -1;
    if (stack_[at].sizeRank >= 0 && stack_[at].sizeRank < rank)
      return -1; // a field listed earlier gave the size
    stack_[at].sizeRank = static_cast<std::int8_t>(rank);
    return rank;
  }

  error_code onNodeField(std::size_t at, std::string_view key, od::value value) {
    const int node = stack_[at].node;
    if (key == fields_.name) {
      if (metTwice(at, NAME_BIT, key) || stack_[at].namedByKey)
        return take(value);
      std::optional<std::string> name;
      bool ok = true;
      std::string shown;
      if (error_code e = takeText(value, name, ok, shown))
        return e;
      if (!ok) {
        const int parent = out_.nodes[node].parent;
        if (parent < 0)
          noteFault("the root's " + inQuotes(fields_.name) + " must be a string, found " + shown);
        else
          noteFault(parent, "a child of ",
                    ": its " + inQuotes(fields_.name) + " must be a string, found " + shown);
      } else if (name) {
        out_.nodes[node].name = std::move(*name);
      }
      return SUCCESS;
    }
    if (!fields_.children.empty() && key == fields_.children) {
      if (metTwice(at, CHILDREN_BIT, key))
        return take(value);
      stack_[at].sawChildren = true;
      json_type type;
      if (error_code e = value.type().get(type))
        return e;
      if (type == json_type::array)
        return pushArray(value, Frame::Kind::Children, node);
      if (type == json_type::object)
        return pushObject(value, Frame::Kind::KeyedChildren, node);
      std::string shown;
      if (error_code e = take(value, &shown))
        return e;
      if (type != json_type::null)
        noteFault(node, "node ",
                  ": " + inQuotes(fields_.children) +
                      " must be an array or an object keyed by name, found " + shown);
      return SUCCESS;
    }
    if (shape_ == JsonShape::TreeListing && key == "type" && out_.nodes[node].parent == 0) {
      if (metTwice(at, TYPE_BIT, key))
        return take(value);
      std::optional<std::string> type;
      bool ok = true;
      std::string shown;
      if (error_code e = takeText(value, type, ok, shown))
        return e;
      stack_[at].report = type && *type == "report";
      return SUCCESS;
    }
    error_code linkError = SUCCESS;
    if (shape_ == JsonShape::DiskUsage && takeLinkField(key, value, linkError))
      return linkError;
    const int rank = sizeRankToRead(at, key);
    if (rank < 0)
      return take(value);
    std::optional<double> size;
    std::string fault;
    if (error_code e = takeSize(value, fields_.sizes[static_cast<std::size_t>(rank)], size, fault))
      return e;
    if (size) {
      out_.nodes[node].size = *size;
      if (!sizeFaults_.empty())
        sizeFaults_.erase(node);
      anySize_ = true;
    } else {
      sizeFaults_[node] = std::move(fault);
    }
    return SUCCESS;
  }

  error_code onRecordField(std::size_t at, std::string_view key, od::value value) {
    const int record = stack_[at].node;
    const bool id = key == "id", parent = key == "parent" || key == "parentId";
    if (id || parent || key == fields_.name) {
      if (metTwice(at, id ? ID_BIT : parent ? PARENT_BIT : NAME_BIT, key))
        return take(value);
      std::optional<std::string> text;
      bool ok = true;
      std::string shown;
      if (error_code e = takeText(value, text, ok, shown))
        return e;
      if (!ok)
        noteFault(recordPlace(record) + inQuotes(key) + " must be a string or a number, found " +
                  shown);
      else if (id)
        record_.id = text.value_or("");
      else if (parent)
        record_.parent = std::move(text);
      else
        record_.name = std::move(text);
      return SUCCESS;
    }
    const int rank = sizeRankToRead(at, key);
    if (rank < 0)
      return take(value);
    json_type type;
    if (error_code e = value.type().get(type))
      return e;
    if (type == json_type::number) {
      od::number n;
      if (error_code e = value.get_number().get(n))
        return e;
      record_.value = n.as_double(); // the builder refuses negative values, naming the record
      return SUCCESS;
    }
    std::string shown;
    if (error_code e = take(value, &shown))
      return e;
    noteFault(recordPlace(record) + "value " + inQuotes(key) + " is not a number: " + shown);
    return SUCCESS;
  }

  error_code onFolderItem(std::size_t at, od::value item) {
    const Frame f = stack_[at];
    json_type type;
    if (error_code e = item.type().get(type))
      return e;
    if (f.broken)
      return take(item);
    if (f.position == 0) {
      if (type != json_type::object) {
        stack_[at].broken = true;
        std::string shown;
        if (error_code e = take(item, &shown))
          return e;
        if (f.node < 0)
          noteFault("the ncdu export's folder must start with its own object, found " + shown);
        else
          noteFault(f.node, "folder ", ": a folder must start with its own object, found " + shown);
        return SUCCESS;
      }
      const int folder = out_.addNode("", f.node);
      stack_[at].node = folder;
      entry_ = DiskEntry{};
      if (error_code e = pushObject(item, Frame::Kind::Node, folder))
        return e;
      stack_.back().folder = true;
      return SUCCESS;
    }
    if (type == json_type::object) {
      entry_ = DiskEntry{};
      return pushObject(item, Frame::Kind::Node, out_.addNode("", f.node));
    }
    if (type == json_type::array) {
      devices_.push_back(devices_.back()); // a sub-folder is on its parent's device
      return pushArray(item, Frame::Kind::Folder, f.node);
    }
    std::string shown;
    if (error_code e = take(item, &shown))
      return e;
    noteFault(f.node, "folder ",
              ": an entry must be an object or a folder's array, found " + shown);
    return SUCCESS;
  }

  // Closes the frame at the top of the stack.
  void finish(std::size_t at) {
    const Frame f = stack_[at];
    stack_.pop_back();
    if (f.kind == Frame::Kind::KeyedChildren)
      keys_.pop_back();
    if (f.kind == Frame::Kind::Children) {
      const auto first = openChildren_.begin() + static_cast<std::ptrdiff_t>(f.opened);
      out_.nodes[f.node].children.assign(first, openChildren_.end());
      openChildren_.erase(first, openChildren_.end());
    }
    if (f.kind == Frame::Kind::Record)
      records_.add(std::move(record_));
    if (f.kind == Frame::Kind::Node)
      finishNode(f);
    if (f.kind == Frame::Kind::Folder)
      devices_.pop_back();
    if (f.kind == Frame::Kind::Export && out_.empty())
      noteFault("the ncdu export holds no scanned folder");
  }

  // ncdu: the fields that tell a hard link, met in an entry's object. False for other keys.
  bool takeLinkField(std::string_view key, od::value value, error_code &e) {
    if (key != "ino" && key != "dev" && key != "hlnkc" && key != "nlink")
      return false;
    json_type type;
    if ((e = value.type().get(type)))
      return true;
    if (type == json_type::boolean && key == "hlnkc") {
      bool linked = false;
      e = value.get_bool().get(linked);
      entry_.linked = entry_.linked || linked;
    } else if (type == json_type::number) {
      od::number n;
      if ((e = value.get_number().get(n)))
        return true;
      // Only a whole number >= 0 names an inode or a device; any other tells nothing.
      if (!(n.is_uint64() || (n.is_int64() && n.get_int64() >= 0)))
        return true;
      const std::uint64_t number =
          n.is_uint64() ? n.get_uint64() : static_cast<std::uint64_t>(n.get_int64());
      if (key == "ino")
        entry_.ino = number;
      else if (key == "dev")
        entry_.dev = number;
      else
        entry_.linked = entry_.linked || number > 1;
    } else {
      e = take(value);
    }
    return true;
  }

  // ncdu lists every name of a hard-linked file; its size counts once, at the first, as du
  // counts it. The others stay in the tree with size 0.
  void countHardLinkOnce(const Frame &f) {
    if (f.folder) {
      if (entry_.dev)
        devices_.back() = *entry_.dev;
      return;
    }
    if (!entry_.linked || !entry_.ino)
      return;
    const std::uint64_t device = entry_.dev ? *entry_.dev : devices_.back();
    if (!linkedFiles_.insert({device, *entry_.ino}).second)
      out_.nodes[f.node].size = 0;
  }

  void finishNode(const Frame &f) {
    if (f.node == 0)
      rootSawChildren_ = f.sawChildren;
    if (shape_ == JsonShape::DiskUsage)
      countHardLinkOnce(f);
    const auto pending = sizeFaults_.find(f.node);
    if (pending != sizeFaults_.end()) {
      noteFault(f.node, "node ", pending->second);
      sizeFaults_.erase(pending);
    }
    if (f.report) {
      dropLastSubtree(f.node);
      return;
    }
    if (f.sizeRank >= 0 || !out_.nodes[f.node].children.empty())
      return;
    if (f.node == 0 && shape_ == JsonShape::Nested && !f.sawChildren)
      return; // not a tree at all, which complete() says with the fields it has
    if (fields_.missing == MissingLeafSize::Refused) {
      std::string wanted;
      for (std::size_t r = 0; r < fields_.sizes.size(); ++r)
        wanted += (r == 0 ? "" : " or ") + inQuotes(fields_.sizes[r]);
      noteFault(f.node, "node ",
                ": a leaf needs a size (" + wanted + "), or run with --no-leaf-size");
    } else if (fields_.missing == MissingLeafSize::CountIfNone && firstSizeless_ < 0) {
      firstSizeless_ = f.node;
    }
  }

  // Removes node `node` and everything after it: its subtree, made last.
  void dropLastSubtree(int node) {
    std::vector<int> &siblings = !openChildren_.empty() && openChildren_.back() == node
                                     ? openChildren_
                                     : out_.nodes[out_.nodes[node].parent].children;
    if (!siblings.empty() && siblings.back() == node)
      siblings.pop_back();
    out_.nodes.resize(static_cast<std::size_t>(node));
  }

  // What the shape asks for once every node is read.
  void complete(const JsonTopLevel &top) {
    if (fields_.missing == MissingLeafSize::CountIfNone) {
      if (!anySize_) {
        for (HierarchyNode &n : out_.nodes)
          if (n.children.empty())
            n.size = 1;
      } else if (firstSizeless_ >= 0) {
        noteFault(firstSizeless_, "node ",
                  ": a leaf needs a size (" + inQuotes(fields_.sizes.front()) +
                      ") when other nodes have one");
      }
    }
    if (shape_ == JsonShape::Nested && !rootSawChildren_) {
      std::string listed;
      for (std::size_t i = 0; i < top.fields.size() && i < 20; ++i)
        listed += (i == 0 ? "" : ", ") + inQuotes(top.fields[i]);
      if (top.fields.size() > 20)
        listed += ", ...";
      noteFault("the top-level object has no " + inQuotes(fields_.children) +
                " field and is not a known tool's output (tree -J, ncdu -o, lsblk -J, "
                "findmnt -J, npm ls --json); its fields: " +
                (listed.empty() ? std::string("none") : listed) +
                "; --json-children names the children field");
    }
    if (shape_ == JsonShape::NestedArray && out_.size() == 1)
      noteFault("the hierarchy has no nodes (empty array)");
    if ((shape_ == JsonShape::TreeListing || shape_ == JsonShape::BlockDevices ||
         shape_ == JsonShape::Mounts) &&
        out_.size() == 1)
      noteFault(std::string("the ") +
                (shape_ == JsonShape::TreeListing    ? "tree -J listing"
                 : shape_ == JsonShape::BlockDevices ? "lsblk -J output"
                                                     : "findmnt -J output") +
                " lists nothing");
    if (shape_ == JsonShape::Mounts)
      nameMountsBelowTheirParent();
    if ((shape_ == JsonShape::TreeListing || shape_ == JsonShape::Mounts) && !fault_)
      promoteOnlyChild();
    if (shape_ == JsonShape::Records && !fault_) {
      RecordTreeReport report;
      if (!records_.build(rootName_, out_, report, builderError_) && builderError_.empty())
        builderError_ = sourceName_ + ": the records do not make a tree";
    }
  }

  // findmnt names every mount by its whole path; below a mount, the rest of the path names it.
  void nameMountsBelowTheirParent() {
    // Children come after their parents, so walking backwards reads each parent's full path.
    for (int i = out_.size() - 1; i > 0; --i) {
      const int parent = out_.nodes[i].parent;
      if (parent <= 0)
        continue;
      const std::string &above = out_.nodes[parent].name;
      std::string &name = out_.nodes[i].name;
      const std::size_t cut = above == "/" ? 1 : above.size() + 1;
      if (name.size() > cut && name.compare(0, cut - 1, above, 0, cut - 1) == 0 &&
          name[cut - 1] == '/')
        name.erase(0, cut);
    }
  }

  // A synthetic root over a single entry gives way to that entry.
  void promoteOnlyChild() {
    if (out_.nodes[0].children.size() != 1)
      return;
    out_.nodes.erase(out_.nodes.begin());
    for (HierarchyNode &n : out_.nodes) {
      --n.parent;
      for (int &c : n.children)
        --c;
    }
  }

  od::document &doc_;
  const JsonShape shape_;
  const JsonNodeFields fields_;
  const std::string &sourceName_;
  const std::string &rootName_;
  Hierarchy &out_;
  FrameStack stack_;                                       // a chain takes two frames a level
  std::vector<std::unordered_set<std::string_view>> keys_; // per open KeyedChildren frame
  // The nodes met so far in every open children array, innermost array's last; each array
  // hands its own to its parent when it closes, so every child list is allocated once.
  std::vector<int> openChildren_;
  std::unordered_map<int, std::string> sizeFaults_; // per open node, until a better size
  std::optional<Fault> fault_;
  std::string builderError_; // the records builder's message, whole
  bool anySize_ = false;
  int firstSizeless_ = -1;
  bool rootSawChildren_ = false;
  RecordTreeBuilder records_;
  TreeRecord record_; // the record being read (records do not nest)

  // ncdu: what the entry being read says of its file (entries do not nest).
  struct DiskEntry {
    std::optional<std::uint64_t> ino, dev;
    bool linked = false;
  };
  struct FileIdHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t> &id) const {
      return std::hash<std::uint64_t>()(id.first * 0x9e3779b97f4a7c15u ^ id.second);
    }
  };
  DiskEntry entry_;
  std::vector<std::uint64_t> devices_; // per open folder, its device
  std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, FileIdHash> linkedFiles_;
};

// The message for a malformed text: where the validating scan finds the first fault, else
// simdjson's own reason.
std::string malformed(std::string_view text, const std::string &sourceName, error_code code) {
  if (code == simdjson::CAPACITY)
    return sourceName + ": the JSON text is larger than the parser's limit of " +
           std::to_string(simdjson::SIMDJSON_MAXSIZE_BYTES) + " bytes";
  if (code == simdjson::MEMALLOC)
    throw std::bad_alloc();
  const std::optional<JsonSyntaxError> fault = findJsonSyntaxError(text);
  if (!fault)
    return sourceName + ": malformed JSON: " + simdjson::error_message(code);
  std::size_t line, column;
  lineAndColumn(text, fault->offset, line, column);
  return sourceName + ":" + std::to_string(line) + ":" + std::to_string(column) +
         ": malformed JSON: " + fault->what;
}

// The top level is a scalar: say which.
std::string scalarJsonTopLevel(od::document &doc, const std::string &sourceName, error_code &code) {
  json_type type;
  std::string shown = "a number";
  code = doc.type().get(type);
  if (!code && type == json_type::string) {
    std::string_view s;
    code = doc.get_string().get(s);
    shown = "the string \"" + visible(s) + "\"";
  } else if (!code && type == json_type::boolean) {
    bool b = false;
    code = doc.get_bool().get(b);
    shown = b ? "true" : "false";
  } else if (!code && type == json_type::null) {
    bool null = false;
    code = doc.is_null().get(null);
    if (!code && !null)
      code = simdjson::N_ATOM_ERROR;
    shown = "null";
  } else if (!code) {
    od::number n;
    code = doc.get_number().get(n);
  }
  const char *left = nullptr;
  if (!code && doc.current_location().get(left) == SUCCESS)
    code = simdjson::TAPE_ERROR;
  return sourceName + ": the top level must be an object or an array of objects, not " + shown;
}

// Room for every node of `text` before the walk, so that the node array never moves as it
// grows: each node is an object, and a synthetic root may come on top. Its pages are made
// ready at once, on every core. A '{' inside a string, or an object that is no node, makes the
// room larger than needed, and those pages are taken for nothing. Without the address space
// for it the array grows as it goes.
void reserveNodes(std::string_view text, Hierarchy &out) {
  // Counted in blocks whose count fits a byte, which the compiler turns into wide compares.
  std::size_t objects = 0;
  for (std::size_t at = 0; at < text.size(); at += 255) {
    const std::size_t end = std::min(text.size(), at + 255);
    unsigned char inBlock = 0;
    for (std::size_t k = at; k < end; ++k)
      inBlock += text[k] == '{';
    objects += inBlock;
  }
  try {
    out.nodes.reserve(objects + 1);
  } catch (const std::bad_alloc &) {
    return;
  }
  readyPages(out.nodes.data(), out.nodes.capacity() * sizeof(HierarchyNode));
}

} // namespace

bool readJson(const std::string &content, const std::string &sourceName,
              const std::string &rootName, const JsonFields &fields, bool requireLeafSizes,
              Hierarchy &out, std::string &error, JsonForm *form) {
  out.nodes.clear();
  std::string_view text(content);
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  // The text is read in place when the buffer has the parser's padding, else copied once.
  const std::size_t room = content.capacity() - (content.size() - text.size());
  simdjson::padded_string copy;
  simdjson::padded_string_view view(text.data(), text.size(), room);
  if (room < text.size() + simdjson::SIMDJSON_PADDING) {
    copy = simdjson::padded_string(text);
    view = copy;
  }
  od::parser parser;
  od::document doc;
  JsonTopLevel top;
  error_code code = parser.iterate(view).get(doc);
  if (!code)
    code = recogniseJsonShape(doc, fields, top);
  if (code) {
    error = malformed(text, sourceName, code);
    return false;
  }
  json_type type;
  code = doc.type().get(type);
  if (!code && type != json_type::object && type != json_type::array) {
    error = scalarJsonTopLevel(doc, sourceName, code);
    if (code)
      error = malformed(text, sourceName, code);
    return false;
  }
  if (top.shape != JsonShape::Records)
    reserveNodes(text, out);
  const JsonNodeFields nodeFields = jsonShapeFields(top.shape, fields, requireLeafSizes);
  if (!code) {
    // The plain form first; anything else is read from the start by the general walk.
    const PlainWalk plain = readPlainJsonTree(doc, top.shape, nodeFields, rootName, out);
    if (plain == PlainWalk::Read) {
      if (form != nullptr) {
        // Its leaves have sizes, or leaves without one need none: none were counted.
        form->description = describeJsonShape(top.shape);
        form->bytes = nodeFields.bytes;
      }
      return true;
    }
    out.nodes.clear();
    if (plain == PlainWalk::Fault)
      code = parser.iterate(view).get(doc);
    else
      doc.rewind();
  }
  Walker walker(doc, top.shape, nodeFields, sourceName, rootName, out);
  if (!code)
    code = walker.walk(top);
  if (code) {
    out.nodes.clear();
    error = malformed(text, sourceName, code);
    return false;
  }
  if (const std::optional<std::string> fault = walker.fault()) {
    out.nodes.clear();
    error = *fault;
    return false;
  }
  if (form != nullptr) {
    form->description = describeJsonShape(top.shape) +
                        (walker.countedLeaves() ? ", leaves counted (no sizes)" : "");
    form->bytes = walker.readBytes();
  }
  return true;
}

} // namespace sunburst_cli
