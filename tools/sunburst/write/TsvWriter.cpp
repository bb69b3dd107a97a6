// The node table of a laid-out tree.
#include "write/TsvWriter.h"

#include "layout/LayoutDriver.h"
#include "picture/Numbers.h"
#include "write/OrderedBlocks.h"
#include "write/PrintableText.h"
#include "write/TextOutput.h"

#include "sunburst/SunBurstResults.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

namespace sunburst_cli {

// "path", the six result names in the order of their columns, then "id", "parent", "name".
const std::string TSV_HEADER = [] {
  std::string header = "path";
  for (const char *name : RESULT_PROPERTIES)
    header.append("\t").append(name);
  return header + "\tid\tparent\tname";
}();

namespace {

constexpr std::string_view SHORTENED = "\xE2\x80\xA6/"; // "…/"

// Length in bytes of every node's full path, parents before children; saturates instead of
// overflowing on absurdly deep trees.
std::vector<std::size_t> pathLengths(const CompactHierarchy &h) {
  std::vector<std::size_t> bytes(h.nodes.size(), 0);
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max() / 2;
  for (int i : h.preOrder()) {
    const CompactNode n = h.nodes[i];
    const std::size_t above = n.parent < 0 ? 0 : bytes[n.parent] + 1;
    bytes[i] = std::min(most, above + n.name.size());
  }
  return bytes;
}

// Node i's path as the table shows it: whole when it fits LONGEST_TABLE_PATH, else "…/" and the
// last names that fit. Walks up at most as many ancestors as fit in that length (every name
// costs at least its separator), so a row costs the same at any depth. `chain` is scratch.
void appendTablePath(std::string &out, const CompactHierarchy &h, int i,
                     const std::vector<std::size_t> &pathBytes, std::vector<int> &chain) {
  chain.clear();
  const bool whole = pathBytes[i] <= LONGEST_TABLE_PATH;
  std::size_t used = whole ? 0 : SHORTENED.size();
  for (int at = i; at >= 0; at = h.nodes[at].parent) {
    const std::size_t cost = h.nodes[at].name.size() + (at == i ? 0 : 1);
    if (!whole && !chain.empty() && used + cost > LONGEST_TABLE_PATH)
      break;
    used += cost;
    chain.push_back(at);
  }
  std::string path;
  path.reserve(used);
  if (!whole)
    path += SHORTENED;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin())
      path += '/';
    path += h.nodes[*it].name;
  }
  appendPrintable(out, path, Escaping::Reversible);
}

void appendInteger(std::string &out, long long value) {
  char text[24];
  appendRange(out, text, std::to_chars(text, text + sizeof text, value).ptr);
}

} // namespace

bool writeTsv(const LaidOutTree &tree, OutputFile &file, std::string &error) {
  const kel::PropertyInterface *const columns[] = {tree.polygons, tree.labelPaths, tree.labelSizes,
                                                   tree.layout,   tree.sizes,      tree.shapes};
  if (!tree.isLaidOut()) {
    error = "cannot write " + file.shownName() + ": the tree has not been laid out";
    return false;
  }
  const CompactHierarchy &h = tree.hierarchy;
  const std::vector<std::size_t> pathBytes = pathLengths(h);
  TextOutput out(file);
  out << TSV_HEADER << '\n';
  // The text forms are the slow part; rows are formatted on every core, written in order. A
  // row of a full ring holds about 7 kB, so blocks stay small enough that the rows held at
  // once (two blocks per thread) do not grow with the tree.
  struct Rows {
    std::string text;
    std::vector<int> chain;
  };
  formatInBlocks<Rows>(
      h.nodes.size(), 512,
      [&](Rows &rows, std::size_t begin, std::size_t end) {
        std::string &text = rows.text;
        text.clear();
        for (std::size_t i = begin; i < end; ++i) {
          appendTablePath(text, h, static_cast<int>(i), pathBytes, rows.chain);
          for (const kel::PropertyInterface *p : columns) {
            text += '\t';
            // The text forms of these value kinds hold no tab or newline.
            text += p->getNodeStringValue(tree.nodeOf[i]);
          }
          text += '\t';
          appendInteger(text, static_cast<long long>(i));
          text += '\t';
          if (h.nodes[i].parent >= 0)
            appendInteger(text, h.nodes[i].parent);
          text += '\t';
          appendPrintable(text, h.nodes[i].name, Escaping::Reversible);
          text += '\n';
        }
      },
      [&](const Rows &rows) { out << rows.text; });
  return true;
}

} // namespace sunburst_cli
