// Test helpers: a scratch folder that removes itself, and running the sunburst executable with
// captured output.
#pragma once

#include <string>
#include <vector>

namespace sunburst_test {

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  /// path() + "/" + name.
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  /// Writes `content` to file(name), creating folders on the way; returns the full path.
  std::string write(const std::string &name, const std::string &content) const;

private:
  std::string path_;
};

/// How a run of the command ended.
struct CommandResult {
  bool exited = false; ///< false: killed by a signal (a crash)
  int exitCode = -1;
  int signal = 0;
  std::string out, err;
  /// The lines of `err`, without their newlines.
  std::vector<std::string> errLines() const;
};

/// Runs the built sunburst executable with `args` in folder `cwd`, feeding `input` on standard
/// input, and waits for it.
CommandResult runSunburst(const std::vector<std::string> &args, const std::string &cwd,
                          const std::string &input = "");

/// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string &path);
/// The names of everything in a folder, sorted.
std::vector<std::string> listing(const std::string &folder);
/// Whether a file or folder exists at path.
bool exists(const std::string &path);

} // namespace sunburst_test
