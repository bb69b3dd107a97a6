// Test helpers: running the sunburst executable with captured output or as a process of its
// own, and looking at folders.
#pragma once

#include "support/FileText.h"
#include "support/ScratchFolder.h"

#include <string>
#include <sys/types.h>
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

// Where the standard streams of a started command go, and what it runs under.
struct Launch {
  std::string in = "/dev/null";         // read as standard input
  std::string out = "/dev/null";        // standard output, made or emptied first
  std::string err = "/dev/null";        // standard error, made or emptied first
  unsigned long long addressSpace = 0;  // bytes of address space at most; 0: no limit
  std::vector<std::string> environment; // NAME=VALUE settings added to the command's
};

// Starts the built sunburst executable with `args` in folder `cwd` as `launch` says and returns
// its process id without waiting for it. A child that cannot open a stream or enter `cwd`
// exits with status 127.
pid_t startSunburst(const std::vector<std::string> &args, const std::string &cwd,
                    const Launch &launch);

// Waits for process `pid` to end and returns its wait status.
int waitFor(pid_t pid);

// The names of everything in a folder, sorted.
std::vector<std::string> listing(const std::string &folder);
// Whether a file or folder exists at path.
bool exists(const std::string &path);

} // namespace sunburst_test
