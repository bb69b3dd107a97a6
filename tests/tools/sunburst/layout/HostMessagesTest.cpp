// HostMessages: what the host and the plug-in write while the layout runs becomes lines the
// command can word as its own, and the streams are given back afterwards.
#include "layout/HostMessages.h"
#include "LaidOutFixture.h"

#include "host/PluginLister.h"
#include "host/Streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

TEST(HostMessages, CapturesTheHostStreamsAndStandardOutputThenGivesThemBack) {
  std::ostringstream before;
  std::ostream *const original = kel::setWarningStream(&before);
  {
    HostMessages messages;
    kel::error() << "SunBurst: the leaf sizes sum to more than the largest double" << std::endl;
    std::cout << "The graph is not a tree" << std::endl;
    kel::warning() << "registerPlugin: a plug-in named X is already registered" << std::endl
                   << std::endl;
    EXPECT_EQ(messages.lines(),
              (std::vector<std::string>{"the leaf sizes sum to more than the largest double",
                                        "The graph is not a tree",
                                        "a plug-in named X is already registered"}));
    EXPECT_EQ(messages.reason(), ": the leaf sizes sum to more than the largest double; The "
                                 "graph is not a tree; a plug-in named X is already registered");
  }
  kel::warning() << "after";
  EXPECT_EQ(before.str(), "after");
  EXPECT_EQ(kel::setWarningStream(original), &before);
  EXPECT_EQ(HostMessages().reason(), "");
}

#ifdef SUNBURST_MODULE_PATH
// A second copy of the plug-in module registers "SunBurst" again; the loader's warning about it
// is captured instead of reaching standard error unprefixed.
TEST(HostMessages, TheLoadersWarningAboutATwiceRegisteredPlugInIsCaptured) {
  LaidOutTree tree;
  layOutFlat(twoBranchTree(), tree); // registers SunBurst from the build tree's module
  ScratchFolder scratch;
  const std::string copy = scratch.file("copy-of-sunburst.so");
  std::filesystem::copy_file(SUNBURST_MODULE_PATH, copy);
  HostMessages messages;
  std::string error;
  kel::loadPluginLibrary(copy, error);
  const std::vector<std::string> lines = messages.lines();
  ASSERT_EQ(lines.size(), 1u) << messages.reason();
  EXPECT_NE(lines[0].find("SunBurst is already registered"), std::string::npos) << lines[0];
}
#endif

} // namespace
