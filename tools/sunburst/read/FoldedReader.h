// Reading a hierarchy from line-per-leaf text: profilers' folded stacks ("a;b;c 42") and path
// lists as tools write them ("4096<TAB>usr/lib/x" from du -a or find -printf '%s\t%p\n',
// "usr/lib/x<TAB>4096", or bare paths, one a line). Lines with equal prefixes share nodes.
#pragma once

#include "tree/Hierarchy.h"
#include "tree/InnerValues.h"

#include <string>
#include <string_view>

namespace sunburst_cli {

// The two line syntaxes.
enum class LineSyntax {
  Folded, // frames separated by ';', the count after the line's last space or tab
  Paths,  // components separated by '/': readPathList with its defaults
};

// What the line of a folder in a path list gives.
enum class FolderSizes {
  Auto,  // totals when sizes come first and every folder's is at least its children's sum
  Total, // the whole subtree, as du lists folders: the folder's own part is the rest
  Own,   // the folder's own size, as find lists it
};

// Whether `token` is a size as du -h writes it ("4.0K", "12M"): rounded, so never read as one.
bool isHumanSize(std::string_view token);

// Parses "auto", "total" or "own"; false for any other text.
bool parseFolderSizes(const std::string &text, FolderSizes &sizes);

// How a path list was read, for --verbose.
struct PathListForm {
  enum class Order { SizeFirst, SizeLast, Bare } order = Order::SizeLast;
  // What the sizes count: plain numbers, or bytes in a du listing, where du -a's KiB are turned
  // into bytes on reading.
  enum class Unit { Plain, Bytes, Kibibytes } unit = Unit::Plain;
  bool totals = false;       // folder lines were read as subtree totals
  bool rootFromList = false; // the folder every path starts in became the root
};

// A one-line description of `form` ("size, tab, path (as du -a writes); folder lines are
// totals").
std::string describe(const PathListForm &form);

// Parses `content` into `out`, whose root is named `rootName` and holds every line's first
// component as a child (path lists: see readPathList). Counts are decimal numbers >= 0; equal
// lines add up; empty components ("a//b", a leading '/') are skipped; blank lines and '\r' before
// '\n' are ignored. An inner node with a count of its own gets it as a last child named
// SELF_NODE_NAME, so no count is lost. On failure returns false with "<sourceName>:<line>: ..." in
// `error`. Linear in the text; names are the only per-line allocations (one per new node).
bool readFolded(std::string_view content, LineSyntax syntax, const std::string &sourceName,
                const std::string &rootName, Hierarchy &out, std::string &error);

// Parses a path list into `out`. The order of size and path is the file's: a tab separates
// them, and the first line on which exactly one side is a number decides which side (a file
// whose first line has no tab and no count after a last space is a bare list, every path
// counting 1). Components are split on '/'; "." components and empty ones ("./a", "/usr",
// "a//b") are skipped, so a line "." or "/" gives the root's own count. The folder that every
// path starts in (the one du -a or find was given) becomes the root, named as the list
// writes it ("/usr/include"), instead of a chain of single children below `rootName`. A folder's
// line is its own size, or its subtree's total as `sizes` says; either way an inner node's own
// part is left as its size (for the caller's choice of showing or ignoring it). A list whose
// sizes come first and whose folder lines are totals is du's, in bytes (du -ab) or in KiB (du -a,
// told by its sizes: see the source), which are read as bytes. On failure returns false with
// "<sourceName>:<line>: ..." in `error`. Linear in the text.
bool readPathList(std::string_view content, FolderSizes sizes, const std::string &sourceName,
                  const std::string &rootName, Hierarchy &out, PathListForm &form,
                  std::string &error);

} // namespace sunburst_cli
