// The command's outputs do not depend on how many worker threads it runs: the plug-in's parallel
// geometry, the ordered blocks of the SVG and TSV writers and the page's encoding give the same
// bytes with one thread as with many. A tree large enough for every parallel loop to split.
#include "CommandRunner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace sunburst_test;

namespace {

// Folded stacks of a random recursive tree: every frame's parent is drawn among the earlier
// frames, every frame without children is a leaf with a weight of its own.
std::string randomProfile(int frames, std::uint32_t seed) {
  std::vector<int> parent(frames, -1);
  std::vector<bool> hasChild(frames, false);
  std::uint64_t state = seed;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  for (int i = 1; i < frames; ++i) {
    parent[i] = static_cast<int>(next() % static_cast<std::uint32_t>(i));
    hasChild[parent[i]] = true;
  }
  std::string text;
  std::vector<int> chain;
  for (int i = 1; i < frames; ++i) {
    if (hasChild[i])
      continue;
    chain.clear();
    for (int n = i; n >= 0; n = parent[n])
      chain.push_back(n);
    std::string line;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      line += (line.empty() ? "f" : ";f") + std::to_string(*it);
    text += line + ' ' + std::to_string(1 + next() % 1000) + '\n';
  }
  return text;
}

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
public:
  ScopedEnvironment(const char *name, const std::string &value) : name_(name) {
    if (const char *old = std::getenv(name))
      old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
  const char *name_;
  std::optional<std::string> old_;
};

struct Outputs {
  std::string svg, tsv, html;
};

Outputs runWithThreads(const ScratchFolder &cwd, int threads) {
  ScopedEnvironment team("OMP_NUM_THREADS", std::to_string(threads));
  const std::string tag = std::to_string(threads);
  const CommandResult svg = runSunburst(
      {"profile.folded", "--all-sectors", "-o", "t" + tag + ".svg", "--dump", "t" + tag + ".tsv"},
      cwd.path());
  EXPECT_EQ(svg.exitCode, 0) << svg.err;
  const CommandResult html = runSunburst({"profile.folded", "-o", "t" + tag + ".html"}, cwd.path());
  EXPECT_EQ(html.exitCode, 0) << html.err;
  return {fileText(cwd.file("t" + tag + ".svg")), fileText(cwd.file("t" + tag + ".tsv")),
          fileText(cwd.file("t" + tag + ".html"))};
}

TEST(ThreadCount, OutputsAreTheSameBytesWithOneThreadAndWithMany) {
  ScratchFolder cwd;
  cwd.write("profile.folded", randomProfile(60000, 7));
  const Outputs one = runWithThreads(cwd, 1);
  ASSERT_FALSE(one.svg.empty());
  ASSERT_FALSE(one.tsv.empty());
  ASSERT_FALSE(one.html.empty());
  for (int threads : {3, 15}) {
    const Outputs many = runWithThreads(cwd, threads);
    EXPECT_TRUE(many.svg == one.svg) << threads << " threads changed the SVG";
    EXPECT_TRUE(many.tsv == one.tsv) << threads << " threads changed the table";
    EXPECT_TRUE(many.html == one.html) << threads << " threads changed the page";
  }
}

} // namespace
