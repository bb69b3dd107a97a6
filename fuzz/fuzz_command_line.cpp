// Fuzzes the option parser with argument vectors split from the bytes at NUL bytes: parsing
// either lets the command run or ends it with help, or with one line "sunburst: ..." on the
// error stream and the usage exit code.
#include "FuzzSupport.h"
#include "Options.h"

#include <sstream>
#include <string>
#include <vector>

using namespace sunburst_cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> words = {"sunburst"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += char(data[i]);
    }
  }
  if (size > 0)
    words.push_back(word);
  if (words.size() > 64)
    return 0;
  std::vector<const char *> argv;
  for (const std::string &w : words)
    argv.push_back(w.c_str());
  argv.push_back(nullptr);

  CommandOptions options;
  std::ostringstream out, err;
  const ParseOutcome outcome = parseCommandLine(int(words.size()), argv.data(), options, out, err);
  const std::string errors = err.str();
  if (outcome.run) {
    if (outcome.exitCode != EXIT_OK)
      fuzzsupport::fail("a run is asked for with a failing exit code");
    if (options.picture.width <= 0 || options.picture.height <= 0)
      fuzzsupport::fail("a run is asked for at a size with no pixels");
  } else if (outcome.exitCode != EXIT_OK) {
    if (outcome.exitCode != EXIT_USAGE)
      fuzzsupport::fail("a usage error ends with another exit code");
    if (errors.rfind("sunburst: ", 0) != 0 || errors.find('\n') != errors.size() - 1)
      fuzzsupport::fail("a usage error is not one line \"sunburst: ...\"");
  }
  return 0;
}
