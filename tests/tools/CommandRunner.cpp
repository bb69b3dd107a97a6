// Process plumbing for the command tests: fork, set the limits, redirect the three standard
// streams to files, exec the executable built by this tree.
#include "CommandRunner.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sunburst_test {

// A last line without a newline is returned too, empty lines in the middle are kept, and an empty
// `err` gives an empty vector, so a test can compare the size with the number of messages it
// expects.
std::vector<std::string> CommandResult::errLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> listing(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// symlink_status() looks at the link itself, so a dangling link still counts as existing. An error
// while looking lands in `ec` instead of being thrown and gives false.
bool exists(const std::string &path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

pid_t startSunburst(const std::vector<std::string> &args, const std::string &cwd,
                    const Launch &launch) {
  // Everything the child needs is made before the fork: it only calls the system.
  std::string program = SUNBURST_EXECUTABLE;
  // execv() takes pointers to writable characters, so `argv` points into these copies. The vector
  // must not grow once the pointers are taken, or they would dangle.
  std::vector<std::string> copies(args);
  std::vector<char *> argv{program.data()};
  for (std::string &a : copies)
    argv.push_back(a.data());
  // execv() finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  // putenv() keeps the pointer it is given instead of copying the text, so these strings have to
  // stay alive in the child until execv().
  std::vector<std::string> settings(launch.environment);
  const pid_t pid = ::fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The soft and the hard limit are both set, and execv() keeps them, so they bind the command
    // itself.
    if (launch.addressSpace != 0) {
      const rlimit limit{launch.addressSpace, launch.addressSpace};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    for (std::string &setting : settings)
      ::putenv(setting.data());
    // The three files are opened before chdir(), so relative paths in `launch` are resolved
    // against the caller's folder, not `cwd`.
    const int in = ::open(launch.in.c_str(), O_RDONLY);
    const int out = ::open(launch.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(launch.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit() ends the child without running the exit handlers or flushing the stream buffers it
    // inherited from the test process.
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  // A signal handled in the test process can interrupt the wait with EINTR. That is no failure, so
  // the wait starts again.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      throw std::runtime_error("waitpid failed");
  return status;
}

CommandResult runSunburst(const std::vector<std::string> &args, const std::string &cwd,
                          const std::string &input) {
  // The stream files live in a folder apart from `cwd`, so listing(cwd) shows just what the
  // command made. They are read into `result` before `io` removes them.
  ScratchFolder io;
  Launch launch;
  launch.in = io.write("stdin", input);
  launch.out = io.file("stdout");
  launch.err = io.file("stderr");
  const int status = waitFor(startSunburst(args, cwd, launch));
  CommandResult result;
  result.exited = WIFEXITED(status);
  // After a death by signal, exitCode stays -1 and `signal` tells which one.
  if (result.exited)
    result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  result.out = fileText(launch.out);
  result.err = fileText(launch.err);
  return result;
}

} // namespace sunburst_test
