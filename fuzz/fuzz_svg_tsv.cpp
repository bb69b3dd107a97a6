// Fuzzes the command's whole way from input bytes to its two text outputs: the input kind is
// detected (or, by the first byte, chosen) as the command does, the tree is read, prepared,
// laid out through the plug-in, drawn as SVG in memory and written as a TSV table into a
// scratch folder. The SVG must be well-formed XML and the table must hold one row of ten
// fields per node. Inputs are kept small so that each run stays quick.
#include "CommandChecks.h"
#include "layout/LayoutDriver.h"
#include "picture/PictureBuilder.h"
#include "prepare/TreePreparation.h"
#include "read/FoldedReader.h"
#include "read/InputFile.h"
#include "read/JsonReader.h"
#include "read/TableReader.h"
#include "tree/InnerValues.h"
#include "write/OutputFile.h"
#include "write/OutputSet.h"
#include "write/SvgWriter.h"
#include "write/TsvWriter.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace sunburst_cli;

namespace {

// The most nodes a tree may have to be laid out here.
constexpr int LARGEST_TREE = 300;

// A scratch folder for the table, made once and removed with what it holds when the fuzzer
// ends.
class ScratchFolder {
public:
  ScratchFolder() {
    char name[] = "/tmp/sunburst-fuzz-XXXXXX";
    if (::mkdtemp(name) == nullptr)
      fuzzsupport::fail("cannot make a scratch folder");
    path_ = name;
  }
  ~ScratchFolder() {
    ::unlink(table().c_str());
    ::rmdir(path_.c_str());
  }
  std::string table() const { return path_ + "/table.tsv"; }

private:
  std::string path_;
};

bool readInput(const std::string &content, InputFormat format, Hierarchy &tree) {
  std::string error;
  switch (format) {
  case InputFormat::Json:
    return readJson(content, "fuzz", "root", JsonFields(), true, tree, error);
  case InputFormat::Csv:
  case InputFormat::Tsv: {
    TableForm form;
    return readTable(content, format == InputFormat::Csv ? ',' : '\t', TableColumns(), "fuzz",
                     "root", tree, form, error);
  }
  case InputFormat::Paths: {
    PathListForm form;
    return readPathList(content, FolderSizes::Auto, "fuzz", "root", tree, form, error);
  }
  default:
    return readFolded(content, LineSyntax::Folded, "fuzz", "root", tree, error);
  }
}

// The table must have its header, then one line of ten tab-separated fields per node.
void checkTable(const std::string &table, int nodes) {
  const std::string header = std::string(TSV_HEADER) + "\n";
  if (table.compare(0, header.size(), header) != 0)
    fuzzsupport::fail("the table does not start with its header");
  if (table.empty() || table.back() != '\n')
    fuzzsupport::fail("the table does not end with a line break");
  int rows = 0;
  std::size_t start = header.size();
  while (start < table.size()) {
    const std::size_t end = table.find('\n', start);
    const std::string_view row(table.data() + start, end - start);
    if (std::count(row.begin(), row.end(), '\t') != 9)
      fuzzsupport::fail("a table row does not have ten fields");
    if (std::any_of(row.begin(), row.end(), [](char c) { return c == '\r' || c == '\0'; }))
      fuzzsupport::fail("a table row holds a control byte");
    ++rows;
    start = end + 1;
  }
  if (rows != nodes)
    fuzzsupport::fail("the table does not have one row per node");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0 || size > 4096)
    return 0;
  std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
  content.reserve(content.size() + INPUT_READ_PADDING);
  static const InputFormat chosen[] = {InputFormat::Auto,  InputFormat::Json, InputFormat::Folded,
                                       InputFormat::Paths, InputFormat::Csv,  InputFormat::Tsv};
  InputFormat format = chosen[data[0] % 6];
  if (format == InputFormat::Auto)
    format = detectFormat(content);
  Hierarchy tree;
  if (!readInput(content, format, tree) || tree.empty() || tree.size() > LARGEST_TREE)
    return 0;
  applyInnerValues(tree, (data[0] & 8) != 0 ? InnerValues::Self : InnerValues::Ignore);
  PreparationOptions preparation;
  preparation.sort = (data[0] & 16) != 0;
  preparation.minAngle = (data[0] & 32) != 0 ? 2 : 0;
  preparation.maxDepth = (data[0] & 64) != 0 ? 3 : -1;
  const PreparationReport report = prepare(tree, preparation);

  LayoutOptions layoutOptions;
  layoutOptions.useLeafSize = true;
  LaidOutTree laidOut;
  std::string error;
  if (!layOut(std::move(tree), layoutOptions, laidOut, error))
    fuzzsupport::fail(("a tree that was read cannot be laid out: " + error).c_str());
  (void)report;

  PictureOptions pictureOptions;
  pictureOptions.width = pictureOptions.height = 400;
  pictureOptions.dark = (data[0] & 128) != 0;
  const std::string svg = svgDocument(buildPicture(laidOut, pictureOptions), SvgOptions());
  fuzzsupport::XmlChecker(svg).check();

  static const ScratchFolder scratch;
  const std::string path = scratch.table();
  if (!writeOutput(
          path, [&](OutputFile &file, std::string &e) { return writeTsv(laidOut, file, e); },
          error))
    fuzzsupport::fail(("the table cannot be written: " + error).c_str());
  std::ifstream in(path, std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  checkTable(table, laidOut.hierarchy.size());
  return 0;
}
