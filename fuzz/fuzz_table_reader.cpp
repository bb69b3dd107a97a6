// Fuzzes the CSV and TSV table reader and the header checks the input detection uses: any
// bytes give a tree or a reason naming the line. The first byte chooses the
// delimiter.
#include "CommandChecks.h"
#include "read/TableReader.h"

#include <string>

using namespace sunburst_cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const char delimiter = (data[0] & 1) != 0 ? ',' : '\t';
  const std::string_view content(reinterpret_cast<const char *>(data) + 1, size - 1);
  (void)knownHeader(headerFields(content, delimiter));
  Hierarchy tree;
  TableForm form;
  std::string error;
  if (readTable(content, delimiter, TableColumns(), "fuzz.csv", "root", tree, form, error)) {
    fuzzsupport::checkTree(tree);
    (void)describe(form, delimiter);
  } else if (error.rfind("fuzz.csv:", 0) != 0) {
    fuzzsupport::fail("a refusal does not name the input");
  }
  return 0;
}
