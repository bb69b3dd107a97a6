// The node table of a laid-out tree.
#include "write/TsvWriter.h"

#include "layout/LayoutDriver.h"
#include "write/OrderedBlocks.h"
#include "write/TextOutput.h"

namespace sunburst_cli {

const char *const TSV_HEADER = "path\tviewPolygonCoords\tviewLabelPaths\tviewLabelPathsSize\t"
                               "viewLayout\tviewSize\tviewShape";

namespace {

void appendEscaped(std::string &out, const std::string &text) {
  for (char c : text) {
    switch (c) {
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      out += c;
    }
  }
}

} // namespace

bool writeTsv(const LaidOutTree &tree, OutputFile &file, std::string &error) {
  const kel::PropertyInterface *const columns[] = {tree.polygons, tree.labelPaths, tree.labelSizes,
                                                   tree.layout,   tree.sizes,      tree.shapes};
  for (const kel::PropertyInterface *p : columns)
    if (p == nullptr || tree.nodeOf.size() != tree.hierarchy.nodes.size()) {
      error = "cannot write " + file.shownName() + ": the tree has not been laid out";
      return false;
    }
  {
    TextOutput out(file);
    out << TSV_HEADER << '\n';
    // The text forms are the slow part; rows are formatted on every core, written in order.
    formatInBlocks<std::string>(
        tree.hierarchy.nodes.size(), 4096,
        [&](std::string &rows, std::size_t begin, std::size_t end) {
          rows.clear();
          for (std::size_t i = begin; i < end; ++i) {
            appendEscaped(rows, tree.hierarchy.pathOf(static_cast<int>(i)));
            for (const kel::PropertyInterface *p : columns) {
              rows += '\t';
              // The text forms of these value kinds hold no tab or newline.
              rows += p->getNodeStringValue(tree.nodeOf[i]);
            }
            rows += '\n';
          }
        },
        [&](const std::string &rows) { out << rows; });
  }
  return true;
}

} // namespace sunburst_cli
