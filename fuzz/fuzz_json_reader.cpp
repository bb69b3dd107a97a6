// Fuzzes the JSON reader: any bytes either give a tree or a reason, never both, and a
// tree always has its root first and every node listed once by its parent. The first byte
// chooses whether leaves need a size.
#include "CommandChecks.h"
#include "read/InputFile.h"
#include "read/JsonReader.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const bool requireLeafSizes = (data[0] & 1) != 0;
  std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
  content.reserve(content.size() + sunburst_cli::INPUT_READ_PADDING);
  sunburst_cli::Hierarchy tree;
  std::string error;
  sunburst_cli::JsonForm form;
  const bool ok = sunburst_cli::readJson(content, "fuzz.json", "root", sunburst_cli::JsonFields(),
                                         requireLeafSizes, tree, error, &form);
  if (ok) {
    fuzzsupport::checkTree(tree);
    if (form.description.empty())
      fuzzsupport::fail("an accepted JSON text has no description of its form");
  } else {
    if (!tree.empty())
      fuzzsupport::fail("a refused JSON text leaves nodes behind");
    if (error.empty())
      fuzzsupport::fail("a refusal gives no reason");
  }
  return 0;
}
