// Fuzzes the line readers: folded stacks and path lists in each reading of folder lines. Any
// bytes give either a tree or a reason naming the line. The first byte chooses the
// syntax and, for path lists, what folder lines give.
#include "CommandChecks.h"
#include "read/FoldedReader.h"

#include <string>

using namespace sunburst_cli;

namespace {

void checkOutcome(bool ok, const Hierarchy &tree, const std::string &error) {
  if (ok) {
    fuzzsupport::checkTree(tree);
    return;
  }
  if (error.rfind("fuzz.txt:", 0) != 0)
    fuzzsupport::fail("a refusal does not name the input");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view content(reinterpret_cast<const char *>(data) + 1, size - 1);
  Hierarchy tree;
  std::string error;
  switch (data[0] % 4) {
  case 0:
    checkOutcome(readFolded(content, LineSyntax::Folded, "fuzz.txt", "root", tree, error), tree,
                 error);
    break;
  default: {
    const FolderSizes sizes[] = {FolderSizes::Auto, FolderSizes::Total, FolderSizes::Own};
    PathListForm form;
    checkOutcome(
        readPathList(content, sizes[data[0] % 4 - 1], "fuzz.txt", "root", tree, form, error), tree,
        error);
    if (error.empty() && describe(form).empty())
      fuzzsupport::fail("a path list's form has no description");
    break;
  }
  }
  return 0;
}
