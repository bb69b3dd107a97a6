// The command's idle OpenMP threads sleep unless the user chose a wait policy: the runtime,
// asked to show its settings, reports how long an idle thread spins before it sleeps.
#include "CommandRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

using namespace sunburst_test;

namespace {

// The spin count that GNU's OpenMP runtime shows for a run of the command with `environment`
// added; empty when the runtime shows none (another runtime).
std::string spinCount(const std::vector<std::string> &environment) {
  ScratchFolder dir;
  Launch launch;
  launch.err = dir.file("stderr.txt");
  launch.environment = environment;
  launch.environment.push_back("OMP_DISPLAY_ENV=verbose");
  const int status = waitFor(startSunburst({"--version"}, dir.path(), launch));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileText(launch.err);
  const std::string err = fileText(launch.err);
  const std::string key = "GOMP_SPINCOUNT = '";
  const std::size_t at = err.find(key);
  if (at == std::string::npos)
    return "";
  const std::size_t from = at + key.size();
  return err.substr(from, err.find('\'', from) - from);
}

TEST(WaitPolicy, IdleThreadsSleepUnlessThePolicyIsChosen) {
  const std::string unchosen = spinCount({});
  if (unchosen.empty())
    GTEST_SKIP() << "the OpenMP runtime shows no spin count";
  EXPECT_EQ(unchosen, "0");
  EXPECT_EQ(spinCount({"OMP_WAIT_POLICY=passive"}), "0");
  // A chosen policy stands: active threads spin for minutes.
  const std::string active = spinCount({"OMP_WAIT_POLICY=active"});
  EXPECT_NE(active, "0");
  EXPECT_GT(active.size(), 6u) << active;
}

} // namespace
