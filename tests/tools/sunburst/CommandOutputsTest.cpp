// The sunburst executable's outputs: standard output, special files, outputs that would
// destroy something, and interrupts while writing.
#include "CommandRunner.h"
#include "support/Sanitizers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sunburst_test;
using ::testing::StartsWith;

namespace {

// Starts the executable in `cwd` with standard output on `stdoutPath` and standard error on
// `stderrPath`, and at most `addressSpace` bytes of memory (and two OpenMP threads, whose stacks
// count against the limit) when that is not 0; returns its process id without waiting.
pid_t startWithOutputs(const std::vector<std::string> &args, const std::string &cwd,
                       const std::string &stdoutPath, const std::string &stderrPath,
                       unsigned long long addressSpace = 0) {
  Launch launch;
  launch.out = stdoutPath;
  launch.err = stderrPath;
  launch.addressSpace = addressSpace;
  if (addressSpace != 0)
    launch.environment.push_back("OMP_NUM_THREADS=2");
  return startSunburst(args, cwd, launch);
}

// Whether process `pid` holds a file descriptor on something inside `folder` (its temporary).
bool holdsFileIn(pid_t pid, const std::string &folder) {
  std::error_code ec;
  for (const auto &fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind(folder + "/", 0) == 0)
      return true;
  }
  return false;
}

} // namespace

TEST(CommandOutputs, DashWritesStandardOutputAndNothingElseGoesThere) {
  ScratchFolder cwd;
  cwd.write("in.txt", "a;b 1\na;c 2\n");
  const CommandResult svg = runSunburst({"in.txt", "-o", "-"}, cwd.path());
  EXPECT_EQ(svg.exitCode, 0) << svg.err;
  EXPECT_THAT(svg.out, StartsWith("<?xml"));
  EXPECT_EQ(svg.out.substr(svg.out.size() - 7), "</svg>\n");
  const CommandResult tsv = runSunburst({"in.txt", "-o", "pic.svg", "--dump", "-"}, cwd.path());
  EXPECT_EQ(tsv.exitCode, 0) << tsv.err;
  EXPECT_THAT(tsv.out, StartsWith("path\t"));
  EXPECT_EQ(std::count(tsv.out.begin(), tsv.out.end(), '\n'), 5) << "header and four nodes";
  EXPECT_EQ(listing(cwd.path()), (std::vector<std::string>{"in.txt", "pic.svg"}));
}

// /dev/stdout and its kin are links into /proc/self/fd whose text names no file when standard
// output is a pipe ("pipe:[1234]"): the command must write through them into the pipe, leave
// the link a link, and print nothing else there. A link of our own stands in for /dev/stdout.
TEST(CommandOutputs, ALinkToStandardOutputIsWrittenThroughIntoThePipe) {
  ScratchFolder cwd;
  std::filesystem::create_symlink("/proc/self/fd/1", cwd.file("stdout-link"));
  ASSERT_EQ(::mkfifo(cwd.file("pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = fileText(cwd.file("pipe")); });
  const pid_t pid =
      startWithOutputs({"-o", "stdout-link"}, cwd.path(), cwd.file("pipe"), cwd.file("err"));
  const int status = waitFor(pid);
  reader.join();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << fileText(cwd.file("err"));
  EXPECT_THAT(received, StartsWith("<?xml"));
  EXPECT_EQ(received.substr(received.size() - 7), "</svg>\n") << "nothing after the picture";
  EXPECT_TRUE(std::filesystem::is_symlink(cwd.file("stdout-link")));
  EXPECT_EQ(listing(cwd.path()), (std::vector<std::string>{"err", "pipe", "stdout-link"}));
}

// A full device or a full standard output is a failure: one line, non-zero exit, and the
// device is still a device.
TEST(CommandOutputs, WriteErrorsOfDevicesAndStandardOutputAreReported) {
  ScratchFolder cwd;
  const CommandResult full = runSunburst({"-o", "/dev/full"}, cwd.path());
  EXPECT_NE(full.exitCode, 0);
  EXPECT_EQ(full.errLines(),
            std::vector<std::string>{"sunburst: cannot write /dev/full: No space left on device"});
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-o", "-"}, "sunburst: cannot write standard output: No space left on device"},
      {{"-o", "pic.svg"}, "sunburst: cannot write the list of outputs to standard output"},
  };
  for (const auto &c : cases) {
    const pid_t pid = startWithOutputs(c.args, cwd.path(), "/dev/full", cwd.file("err"));
    const int status = waitFor(pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.args[1];
    EXPECT_NE(WEXITSTATUS(status), 0) << c.args[1];
    EXPECT_EQ(fileText(cwd.file("err")), c.message + "\n");
  }
  const CommandResult null = runSunburst({"-o", "/dev/null", "--dump", "t.tsv"}, cwd.path());
  EXPECT_EQ(null.exitCode, 0) << null.err;
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// Outputs that would destroy the input or each other are refused before anything is read:
// an input that cannot be read shows that nothing was.
TEST(CommandOutputs, ClashingOutputsAreRefusedBeforeAnythingIsRead) {
  ScratchFolder cwd;
  cwd.write("in.txt", "a;b 1\n");
  cwd.write("old.svg", "old");
  std::filesystem::create_symlink("in.txt", cwd.file("in-link"));
  ASSERT_EQ(::chmod(cwd.file("in.txt").c_str(), 0200), 0);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"in.txt", "-o", "in.txt"},
       "sunburst: -o names the input file ('in.txt'); writing it would destroy what is read"},
      {{"in-link", "-o", "in.txt"}, "sunburst: -o names the input file ('in.txt'); "},
      {{"in.txt", "-o", "x.svg", "--dump", "in-link"}, "sunburst: --dump names the input file"},
      {{"in.txt", "-o", "old.svg", "--dump", "old.svg"},
       "sunburst: -o and --dump name the same file ('old.svg'); give each output its own"},
      {{"in.txt", "-o", "-", "--dump", "-"},
       "sunburst: -o and --dump name the same file ('standard output')"},
      {{"in.txt", "--top", "3", "-o", "-"},
       "sunburst: --top prints its table on standard output, which an output already takes"},
  };
  for (const auto &c : cases) {
    const CommandResult r = runSunburst(c.args, cwd.path());
    EXPECT_EQ(r.exitCode, 2) << c.args.back();
    ASSERT_EQ(r.errLines().size(), 1u) << r.err;
    EXPECT_THAT(r.errLines()[0], StartsWith(c.message));
    EXPECT_EQ(r.out, "");
  }
  ::chmod(cwd.file("in.txt").c_str(), 0600);
  EXPECT_EQ(fileText(cwd.file("in.txt")), "a;b 1\n");
  EXPECT_EQ(fileText(cwd.file("old.svg")), "old");
  EXPECT_EQ(listing(cwd.path()), (std::vector<std::string>{"in-link", "in.txt", "old.svg"}));
}

// The table goes to a FIFO that nobody reads, so the command waits there with the picture's
// temporary open; each signal must remove it, keep the old picture and end the process with
// that signal.
TEST(CommandOutputs, AnInterruptWhileWritingLeavesTheOldFilesAndEndsWithTheSignal) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchFolder cwd;
    cwd.write("pic.svg", "old picture");
    ASSERT_EQ(::mkfifo(cwd.file("table").c_str(), 0600), 0);
    const pid_t pid = startWithOutputs({"-o", "pic.svg", "--dump", "table"}, cwd.path(),
                                       "/dev/null", "/dev/null");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holdsFileIn(pid, cwd.path()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, signal);
    const int status = waitFor(pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(fileText(cwd.file("pic.svg")), "old picture");
    EXPECT_EQ(listing(cwd.path()), (std::vector<std::string>{"pic.svg", "table"}));
  }
}

// A chain 300,000 deep needs about 850 MB to lay out and write; under a 350 MB limit some
// allocation fails, in the reader, the layout or a writer: one line, exit 1, and the old outputs
// stay.
TEST(CommandOutputs, RunningOutOfMemoryIsOneLineAndKeepsTheOldOutputs) {
  if (underAddressSanitizer())
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
  ScratchFolder cwd;
  std::string chain;
  for (int i = 0; i < 300000; ++i)
    chain += (i ? ";f" : "f") + std::to_string(i);
  cwd.write("deep.txt", chain + " 1\n");
  cwd.write("pic.svg", "old picture");
  cwd.write("table.tsv", "old table");
  const pid_t pid = startWithOutputs({"deep.txt", "-o", "pic.svg", "--dump", "table.tsv"},
                                     cwd.path(), "/dev/null", cwd.file("err"), 350u << 20);
  const int status = waitFor(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(fileText(cwd.file("err")), "sunburst: out of memory\n");
  EXPECT_EQ(fileText(cwd.file("pic.svg")), "old picture");
  EXPECT_EQ(fileText(cwd.file("table.tsv")), "old table");
  EXPECT_EQ(listing(cwd.path()),
            (std::vector<std::string>{"deep.txt", "err", "pic.svg", "table.tsv"}));
}
