// The sunburst executable on faults past the options: what the plug-in says becomes the
// command's one line, and a very deep tree costs output linear in its depth.
#include "CommandRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace sunburst_test;

namespace {

std::string chain(int depth) {
  std::string line;
  for (int i = 0; i < depth; ++i)
    line += (i ? ";f" : "f") + std::to_string(i);
  return line + " 1\n";
}

} // namespace

TEST(CommandFaults, WhatThePlugInSaysIsReportedAsTheCommandsOneLine) {
  ScratchFolder cwd;
  cwd.write("huge.txt", "a;b 1e308\na;c 1e308\n");
  const CommandResult r = runSunburst({"huge.txt"}, cwd.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.errLines(),
            std::vector<std::string>{"sunburst: the SunBurst plug-in failed to lay the tree out: "
                                     "the leaf sizes sum to more than the largest double"});
  EXPECT_FALSE(exists(cwd.file("sunburst.svg")));
}

TEST(CommandFaults, ControlBytesInMessagesAreEscaped) {
  ScratchFolder cwd;
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"a\x1b[2Jb.txt"}, "sunburst: cannot read 'a\\x1b[2Jb.txt': No such file or directory"},
      {{"--input-format", "x\ny"}, "sunburst: unknown input format 'x\\ny' (see --help)"},
      {{"-o", "no/\x07.svg"}, "sunburst: cannot create no/\\x07.svg: No such file or directory"},
  };
  for (const auto &c : cases) {
    const CommandResult r = runSunburst(c.args, cwd.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{c.line});
  }
}

// Twice the depth must give about twice the output, not four times: no part of the picture or
// the table repeats a node's whole path.
TEST(CommandFaults, ADeepChainGivesOutputLinearInItsDepth) {
  ScratchFolder cwd;
  cwd.write("short.txt", chain(3000));
  cwd.write("long.txt", chain(6000));
  for (const char *input : {"short.txt", "long.txt"}) {
    const std::string name = input;
    const CommandResult r =
        // A depth of its own draws every ring, however thin.
        runSunburst({input, "--max-depth", "100000", "-o", name + ".svg", "--dump", name + ".tsv"},
                    cwd.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  for (const char *kind : {".svg", ".tsv"}) {
    const double shortSize = double(std::filesystem::file_size(cwd.file("short.txt") + kind));
    const double longSize = double(std::filesystem::file_size(cwd.file("long.txt") + kind));
    EXPECT_LT(longSize / shortSize, 2.3) << kind;
    EXPECT_GT(longSize / shortSize, 1.7) << kind;
  }
}
