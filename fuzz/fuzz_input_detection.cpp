// Fuzzes the input detection: it must name one concrete input kind for any bytes and any
// file name ending. The first byte chooses the name the content came with.
#include "FuzzSupport.h"
#include "read/InputFile.h"

#include <string>

using namespace sunburst_cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  static const char *const names[] = {"", "data.csv", "data.tsv", "data.json", "data.txt", "-"};
  const std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
  const InputFormat format = detectFormat(content, names[data[0] % 6]);
  if (format == InputFormat::Auto || format == InputFormat::Directory)
    fuzzsupport::fail("detection names no input kind a file can hold");
  (void)displayName(content);
  return 0;
}
