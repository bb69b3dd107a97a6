// Line-per-leaf input, built for files of millions of lines: each line is split into its path
// and its count here, and the paths go to a PathTree, which shares their prefixes.
//
// Path lists come from tools that disagree about two things, both settled per file. The order
// of size and path: du and find -printf '%s\t%p' put the size first, hand-made lists often
// last; the first line on which exactly one side of the tab is a number decides. And what a
// folder's line means: du gives the whole subtree (a folder of 4 KiB holding 96 KiB of files
// is listed as 100), find gives the folder's own size (4). Reading du's totals as own sizes
// would count every file twice, so a list whose sizes come first is read as totals when every
// folder's size is at least the sum of its children's, which a find listing of any folder
// holding both files and sub-folders breaks (the sub-folders alone weigh as much as it does).
// A folder's own part (its total less its children's) is kept exactly; where rounded-up sizes
// (du -a --apparent-size) make the children's sum exceed the total, the own part is 0 and the
// folder weighs its children's sum, which is then at most one unit per child above du's.
//
// A du listing says nothing of its unit either: du -ab counts bytes, du -a the KiB of the whole
// blocks a file takes. On file systems of 4 KiB blocks, du -a's sizes are all multiples of 4,
// which a listing of bytes hardly ever is unless its sizes are all whole blocks too (a listing of
// folders only, or du -a --block-size=1).
#include "read/FoldedReader.h"

#include "tree/PathTree.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sunburst_cli {

namespace {

// Text quoted in a message, cut short so that one bad line of a binary file stays readable.
std::string excerpt(std::string_view text) {
  constexpr std::size_t LIMIT = 80;
  if (text.size() <= LIMIT)
    return std::string(text);
  std::size_t cut = LIMIT;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut; // whole characters
  return std::string(text.substr(0, cut)) + "...";
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Parses a whole token as a count; false when it is not a finite number.
bool parseCount(std::string_view token, double &value) {
  const char *first = token.data();
  const char *last = first + token.size();
  if (first != last && *first == '+')
    ++first;
  std::uint64_t whole = 0;
  auto r = std::from_chars(first, last, whole);
  if (r.ec == std::errc() && r.ptr == last) {
    value = static_cast<double>(whole);
    return true;
  }
  r = std::from_chars(first, last, value);
  return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

// The data lines of a text, trimmed of blanks at both ends ('\r' included), blank ones
// skipped; a UTF-8 byte-order mark at the start is not part of the first line.
class DataLines {
public:
  explicit DataLines(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
      at_ = 3;
  }

  // The next data line; false at the end.
  bool next(std::string_view &line) {
    while (at_ < text_.size()) {
      ++number_;
      const char *nl =
          static_cast<const char *>(std::memchr(text_.data() + at_, '\n', text_.size() - at_));
      const std::size_t end = nl ? static_cast<std::size_t>(nl - text_.data()) : text_.size();
      line = text_.substr(at_, end - at_);
      at_ = end + 1;
      while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
      std::size_t lead = 0;
      while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\r'))
        ++lead;
      line.remove_prefix(lead);
      if (!line.empty())
        return true;
    }
    return false;
  }

  // The 1-based number of the line last returned.
  std::size_t number() const { return number_; }

private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t number_ = 0;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  return text;
}

bool isCount(std::string_view token) {
  double ignored;
  return parseCount(trimmed(token), ignored);
}

// Folded stacks and path lists count every separator and line: each is at most one node.
std::size_t componentBound(std::string_view content, char separator) {
  std::size_t components = 2;
  for (char c : content)
    components += (c == '\n') + (c == separator);
  return components;
}

using Order = PathListForm::Order;

// The order of size and path in a list, from its first lines (see the file's comment).
Order listOrder(std::string_view content) {
  DataLines lines(content);
  std::string_view line;
  if (!lines.next(line))
    return Order::SizeLast;
  if (line.find('\t') == std::string_view::npos) {
    const std::size_t space = line.rfind(' ');
    return space != std::string_view::npos && isCount(line.substr(space + 1)) ? Order::SizeLast
                                                                              : Order::Bare;
  }
  std::string_view first = line;
  do {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
      continue;
    const bool sizeFirst = isCount(line.substr(0, tab));
    const bool sizeLast = isCount(line.substr(line.rfind('\t') + 1));
    if (sizeFirst != sizeLast)
      return sizeFirst ? Order::SizeFirst : Order::SizeLast;
  } while (lines.next(line));
  // Both sides numbers on every line (or neither): the first line's left side decides, and
  // du -h's rounded sizes come first too, to be refused with a hint.
  const std::string_view left = first.substr(0, first.find('\t'));
  return isCount(left) || isHumanSize(left) ? Order::SizeFirst : Order::SizeLast;
}

using Unit = PathListForm::Unit;

// What the sizes of a du listing tell of their unit (see the file's comment).
class DuUnitEvidence {
public:
  void add(double size) {
    whole_ = whole_ && size == std::floor(size);
    quads_ = quads_ && std::fmod(size, 4) == 0;
    blocks_ = blocks_ && std::fmod(size, 4096) == 0;
  }
  // Plain where some size is not a whole number, which du never writes.
  Unit unit() const {
    if (!whole_)
      return Unit::Plain;
    return quads_ && !blocks_ ? Unit::Kibibytes : Unit::Bytes;
  }

private:
  bool whole_ = true, quads_ = true, blocks_ = true;
};

} // namespace

bool isHumanSize(std::string_view token) {
  token = trimmed(token);
  if (token.size() < 2 || std::strchr("KMGTPE", token.back()) == nullptr)
    return false;
  return isCount(token.substr(0, token.size() - 1));
}

bool parseFolderSizes(const std::string &text, FolderSizes &sizes) {
  static const struct {
    const char *name;
    FolderSizes sizes;
  } NAMES[] = {
      {"auto", FolderSizes::Auto}, {"total", FolderSizes::Total}, {"own", FolderSizes::Own}};
  for (const auto &n : NAMES)
    if (text == n.name) {
      sizes = n.sizes;
      return true;
    }
  return false;
}

std::string describe(const PathListForm &form) {
  std::string text;
  switch (form.order) {
  case Order::SizeFirst:
    text = "size, tab, path on each line (as du -a and find -printf '%s\\t%p\\n' write)";
    break;
  case Order::SizeLast:
    text = "path, tab, size on each line";
    break;
  case Order::Bare:
    text = "one path a line, each counting 1";
    break;
  }
  text += form.totals ? "; a folder's size is its subtree's total, as du gives it"
                      : "; a folder's size is its own";
  if (form.rootFromList)
    text += "; the folder every path starts in is the root";
  if (form.unit == Unit::Bytes)
    text += "; sizes in bytes, as du -ab counts";
  else if (form.unit == Unit::Kibibytes)
    text += "; sizes in KiB, as du -a counts, read as bytes";
  return text;
}

bool readFolded(std::string_view content, LineSyntax syntax, const std::string &sourceName,
                const std::string &rootName, Hierarchy &out, std::string &error) {
  out.nodes.clear();
  if (syntax == LineSyntax::Paths) {
    PathListForm form;
    return readPathList(content, FolderSizes::Auto, sourceName, rootName, out, form, error);
  }
  PathTree tree(componentBound(content, ';'));
  DataLines lines(content);
  std::string_view line;
  bool sawData = false;
  const auto fail = [&](const std::string &message) {
    error = sourceName + ":" + std::to_string(lines.number()) + ": " + message;
    return false;
  };
  while (lines.next(line)) {
    const std::size_t cut = line.find_last_of(" \t");
    if (cut == std::string_view::npos)
      return fail("'" + excerpt(line) + "' has no count (expected 'a;b;c 42')");
    const std::string_view countText = line.substr(cut + 1);
    std::string_view path = line.substr(0, cut);
    while (!path.empty() && isBlank(path.back()))
      path.remove_suffix(1);
    double count = 0;
    if (!parseCount(countText, count))
      return fail("the count '" + excerpt(countText) + "' of '" + excerpt(path) +
                  "' is not a number");
    if (count < 0)
      return fail("the count " + excerpt(countText) + " of '" + excerpt(path) + "' is negative");
    if (tree.add(path, ';', count) == 0)
      return fail("the count " + excerpt(countText) + " has no path before it");
    sawData = true;
  }
  if (!sawData) {
    error = sourceName + ": the hierarchy has no nodes (no data lines)";
    return false;
  }
  tree.build(rootName, InnerCounts::SelfChild, false, "", ';', out);
  return true;
}

bool readPathList(std::string_view content, FolderSizes sizes, const std::string &sourceName,
                  const std::string &rootName, Hierarchy &out, PathListForm &form,
                  std::string &error) {
  out.nodes.clear();
  form = PathListForm{};
  form.order = listOrder(content);
  PathTree tree(componentBound(content, '/'));
  DataLines lines(content);
  std::string_view line;
  bool sawData = false;
  bool absolute = false;
  DuUnitEvidence evidence;
  const auto fail = [&](const std::string &message) {
    error = sourceName + ":" + std::to_string(lines.number()) + ": " + message;
    return false;
  };
  while (lines.next(line)) {
    std::string_view path = line;
    std::string_view countText = "1";
    if (form.order == Order::SizeFirst) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string_view::npos)
        return fail("'" + excerpt(line) + "' has no size (expected '4096<TAB>a/b/c')");
      countText = trimmed(line.substr(0, tab));
      path = line.substr(tab + 1);
    } else if (form.order == Order::SizeLast) {
      std::size_t cut = line.rfind('\t');
      if (cut == std::string_view::npos)
        cut = line.rfind(' ');
      if (cut == std::string_view::npos)
        return fail("'" + excerpt(line) + "' has no count (expected 'a/b/c<TAB>42')");
      countText = line.substr(cut + 1);
      path = trimmed(line.substr(0, cut));
    }
    double count = 0;
    if (!parseCount(countText, count))
      return fail("the count '" + excerpt(countText) + "' of '" + excerpt(path) +
                  "' is not a number" +
                  (isHumanSize(countText) ? " (du -h rounds sizes: use du -a or du -ab)" : ""));
    if (count < 0)
      return fail("the count " + excerpt(countText) + " of '" + excerpt(path) + "' is negative");
    if (!sawData)
      absolute = !path.empty() && path.front() == '/';
    tree.add(path, '/', count, true);
    evidence.add(count);
    sawData = true;
  }
  if (!sawData) {
    error = sourceName + ": the hierarchy has no nodes (no data lines)";
    return false;
  }
  form.totals =
      sizes == FolderSizes::Total ||
      (sizes == FolderSizes::Auto && form.order == Order::SizeFirst && tree.countsFitTotals(1.0));
  form.rootFromList = tree.build(rootName, form.totals ? InnerCounts::Totals : InnerCounts::Own,
                                 true, absolute ? "/" : "", '/', out);
  if (form.totals && form.order == Order::SizeFirst)
    form.unit = evidence.unit();
  if (form.unit == Unit::Kibibytes)
    for (HierarchyNode &node : out.nodes)
      node.size *= 1024;
  return true;
}

} // namespace sunburst_cli
