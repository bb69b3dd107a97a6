// Test helpers: running the sunburst executable with captured output, and looking at folders.
#pragma once

#include "support/FileText.h"
#include "support/ScratchFolder.h"

#include <string>
#include <vector>

namespace sunburst_test {

using sunburst_test::fileText;
using sunburst_test::ScratchFolder;

// How a run of the command ended.
struct CommandResult {
  bool exited = false; // false: killed by a signal (a crash)
  int exitCode = -1;
  int signal = 0;
  std::string out, err;
  // The lines of `err`, without their newlines.
  std::vector<std::string> errLines() const;
};

// Runs the built sunburst executable with `args` in folder `cwd`, feeding `input` on standard
// input, and waits for it.
CommandResult runSunburst(const std::vector<std::string> &args, const std::string &cwd,
                          const std::string &input = "");

// The names of everything in a folder, sorted.
std::vector<std::string> listing(const std::string &folder);
// Whether a file or folder exists at path.
bool exists(const std::string &path);

} // namespace sunburst_test
