// Telling the JSON documents apart by their top level, and the field names each one uses.
#include "read/JsonShape.h"

#include <charconv>

namespace sunburst_cli {

namespace od = simdjson::ondemand;
using od::json_type;
using simdjson::error_code;
using simdjson::SUCCESS;

namespace {

// The match is exact and case-sensitive. A listed word outweighs an "id" key in the shape choice
// below, so a word added here can turn a record array that has a type field into a tree listing.
bool isTreeEntryType(std::string_view type) {
  return type == "directory" || type == "file" || type == "link" || type == "report";
}

} // namespace

// The braces fill JsonNodeFields by position (name, children, sizes, missing, unitSizes, bytes),
// so moving a member of that struct changes what these returns mean.
JsonNodeFields jsonShapeFields(JsonShape shape, const JsonFields &chosen, bool requireLeafSizes) {
  // The tools' sizes are bytes: tree -s and --du, ncdu's apparent size and disk usage, and
  // lsblk's and findmnt's sizes, with or without a unit letter.
  switch (shape) {
  case JsonShape::TreeListing:
    return {"name", "contents", {"size"}, MissingLeafSize::CountIfNone, false, true};
  case JsonShape::DiskUsage:
    // Disk usage first, as du counts; the apparent size where that is missing.
    return {"name", "", {"dsize", "asize"}, MissingLeafSize::Zero, false, true};
  case JsonShape::BlockDevices:
    return {"name", "children", {"size"}, MissingLeafSize::CountIfNone, true, true};
  case JsonShape::Mounts:
    return {"target", "children", {"size"}, MissingLeafSize::CountIfNone, true, true};
  case JsonShape::Packages:
    // With no size field to look for, no node gets a size, so CountIfNone lets each package
    // without dependencies count 1. Those are counts, hence bytes is false.
    return {"name", "dependencies", {}, MissingLeafSize::CountIfNone, false, false};
  default:
    return {chosen.name,  chosen.children,
            chosen.sizes, requireLeafSizes ? MissingLeafSize::Refused : MissingLeafSize::Allowed,
            false,        false};
  }
}

std::string describeJsonShape(JsonShape shape) {
  switch (shape) {
  case JsonShape::Nested:
    return "JSON";
  case JsonShape::NestedArray:
    return "JSON: an array of nodes";
  case JsonShape::Records:
    return "JSON: records with id and parent";
  case JsonShape::TreeListing:
    return "JSON: a tree -J listing";
  case JsonShape::DiskUsage:
    return "JSON: an ncdu export (disk usage)";
  case JsonShape::BlockDevices:
    return "JSON: lsblk -J block devices";
  case JsonShape::Mounts:
    return "JSON: findmnt -J mounts";
  case JsonShape::Packages:
    return "JSON: npm ls --json packages";
  }
  return "JSON";
}

// Looking consumes the document, so the success path rewinds it for the reader; an error return
// leaves it where it stopped. Keys are appended to `top`, which should come in fresh. A scalar top
// level matches neither branch and keeps the shape that `top` came with.
error_code recogniseJsonShape(od::document &doc, const JsonFields &chosen, JsonTopLevel &top) {
  json_type type;
  if (error_code e = doc.type().get(type))
    return e;
  if (type == json_type::object) {
    od::object object;
    if (error_code e = doc.get_object().get(object))
      return e;
    bool children = false, devices = false, mounts = false, packages = false;
    for (auto field : object) {
      std::string_view key;
      json_type valueType;
      if (error_code e = field.unescaped_key().get(key))
        return e;
      if (error_code e = field.value().type().get(valueType))
        return e;
      // The key is copied because its view may point into the parser's string buffer, which the
      // rewind below invalidates.
      top.fields.emplace_back(key);
      children = children || key == chosen.children;
      devices = devices || (key == "blockdevices" && valueType == json_type::array);
      mounts = mounts || (key == "filesystems" && valueType == json_type::array);
      packages = packages || (key == "dependencies" && valueType == json_type::object);
    }
    // The chosen children field outranks the tools' keys: with "dependencies" chosen as children,
    // npm output reads as Nested. An object with none of these keys is Nested too.
    top.shape = children   ? JsonShape::Nested
                : devices  ? JsonShape::BlockDevices
                : mounts   ? JsonShape::Mounts
                : packages ? JsonShape::Packages
                           : JsonShape::Nested;
  } else if (type == json_type::array) {
    od::array array;
    if (error_code e = doc.get_array().get(array))
      return e;
    top.shape = JsonShape::NestedArray;
    // ncdu's export opens with two version numbers and an object of metadata.
    const json_type exportStart[] = {json_type::number, json_type::number, json_type::object};
    std::size_t position = 0;
    for (auto item : array) {
      json_type itemType;
      if (error_code e = item.type().get(itemType))
        return e;
      // For [1, 2, {...}] position runs 0, 1, 2 and the third match sets DiskUsage. For [1, 2,
      // "x"] the third element matches neither test, so the shape stays NestedArray, as it does
      // for an empty array.
      if (itemType == exportStart[position]) {
        if (++position < 3)
          continue;
        top.shape = JsonShape::DiskUsage;
      } else if (position == 0 && itemType == json_type::object) {
        od::object first;
        if (error_code e = item.get_object().get(first))
          return e;
        bool children = false, id = false, treeType = false;
        for (auto field : first) {
          std::string_view key;
          if (error_code e = field.unescaped_key().get(key))
            return e;
          if (key == chosen.children)
            children = true;
          else if (key == "id")
            id = true;
          else if (key == "type") {
            od::value value;
            json_type valueType;
            if (error_code e = field.value().get(value))
              return e;
            if (error_code e = value.type().get(valueType))
              return e;
            std::string_view text;
            // The type is checked first so that a "type" that is no string just leaves treeType
            // false, instead of get_string's error passing for malformed text.
            if (valueType == json_type::string) {
              if (error_code e = value.get_string().get(text))
                return e;
              treeType = isTreeEntryType(text);
            }
          }
        }
        top.shape = children   ? JsonShape::NestedArray
                    : treeType ? JsonShape::TreeListing
                    : id       ? JsonShape::Records
                               : JsonShape::NestedArray;
      }
      break; // the first element decides
    }
  }
  doc.rewind();
  return SUCCESS;
}

std::optional<double> sizeWithUnit(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data() || value < 0)
    return std::nullopt;
  std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  // This must come before the table lookup: 'B' is not in UNITS, and front() needs a unit that is
  // not empty.
  if (unit == "B" || unit.empty())
    return value;
  static constexpr std::string_view UNITS = "KMGTPEZY";
  const std::size_t power = UNITS.find(unit.front());
  // After the letter only "iB" may follow: "4K" and "4KiB" pass, "4KB" does not.
  if (power == std::string_view::npos || (unit.size() > 1 && unit.substr(1) != "iB"))
    return std::nullopt;
  // K has index 0 and needs one factor, hence the <=: "1.5K" gives 1536, and "2M" loops twice to
  // give 2097152.
  for (std::size_t i = 0; i <= power; ++i)
    value *= 1024;
  return value;
}

} // namespace sunburst_cli
