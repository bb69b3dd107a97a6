// The command under an address-space limit (ulimit -v): whatever the limit, a run either
// succeeds or ends with the one line "sunburst: out of memory" and exit status 1; it is never
// killed (the OpenMP runtime aborts when it cannot create its threads late in a run).
#include "CommandRunner.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

namespace {

using namespace sunburst_test;

// How a run under a limit ended: its exit status or signal, and its standard error.
struct LimitedRun {
  bool exited = false;
  int status = 0;
  std::string err;
};

// Runs the command with `args` in `dir` under an address-space limit of `megabytes`.
LimitedRun runUnderLimit(const std::vector<std::string> &args, const ScratchFolder &dir,
                         unsigned long megabytes) {
  Launch launch;
  launch.err = dir.file("stderr.txt");
  launch.addressSpace = static_cast<unsigned long long>(megabytes) << 20;
  const int status = waitFor(startSunburst(args, dir.path(), launch));
  LimitedRun run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  run.err = fileText(launch.err);
  return run;
}

TEST(CommandUnderMemoryLimit, RunsOrSaysOutOfMemory) {
  if (underAddressSanitizer())
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
  ScratchFolder dir;
  std::string folded;
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j < 300; ++j)
      folded += "root;dir" + std::to_string(i) + ";file" + std::to_string(j) + " 1\n";
  const std::string input = dir.write("input.folded", folded);
  int succeeded = 0, outOfMemory = 0;
  for (unsigned long megabytes = 40; megabytes <= 400; megabytes += 40) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const LimitedRun run = runUnderLimit({input, "-o", dir.file("out.svg")}, dir, megabytes);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status << ": " << run.err;
    if (run.status == 0) {
      ++succeeded;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sunburst: out of memory\n");
    ++outOfMemory;
  }
  // The range covers both outcomes, so the limit is really felt.
  EXPECT_GE(succeeded, 1);
  EXPECT_GE(outOfMemory, 1);
}

} // namespace
