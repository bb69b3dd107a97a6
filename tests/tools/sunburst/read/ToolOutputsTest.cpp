// Tests that the JSON common tools write reads without options into the tree that its plain
// JSON equivalent gives. The outputs are made here by the real tools, on a small folder that the
// test builds (block devices and mounts: the machine's own, checked for structure only).
#include "CommandRunner.h"
#include "read/JsonReader.h"
#include "tree/InnerValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace sunburst_cli;
using sunburst_test::ScratchFolder;

namespace {

bool haveTool(const std::string &name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command line; nothing when it cannot run or fails.
std::optional<std::string> toolOutput(const std::string &commandLine) {
  std::FILE *pipe = ::popen((commandLine + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr)
    return std::nullopt;
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, got);
  if (::pclose(pipe) != 0)
    return std::nullopt;
  return text;
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      all.push_back(line);
  return all;
}

// Reads JSON as the command does without options; the test fails on a refusal.
Hierarchy read(std::string text, const std::string &sourceName) {
  Hierarchy tree;
  std::string error;
  text.reserve(text.size() + 64);
  EXPECT_TRUE(readJson(text, sourceName, sourceName, JsonFields(), true, tree, error)) << error;
  return tree;
}

// Paths and sizes as the layout weighs them (values of inner nodes dropped), sorted: the tools
// list a folder in their own orders.
std::vector<std::pair<std::string, double>> weighed(Hierarchy tree) {
  applyInnerValues(tree, InnerValues::Ignore);
  std::vector<std::pair<std::string, double>> all;
  for (int i = 0; i < tree.size(); ++i)
    all.emplace_back(tree.pathOf(i), tree.nodes[i].size);
  std::sort(all.begin(), all.end());
  return all;
}

// d/a.txt (5 bytes), d/sub/b.bin (3000), d/sub/c (1).
void buildFolder(const ScratchFolder &cwd) {
  cwd.write("d/a.txt", "hello");
  cwd.write("d/sub/b.bin", std::string(3000, 'x'));
  cwd.write("d/sub/c", "x");
}

std::string plainEquivalent(const std::string &root, double a, double b, double c) {
  return R"({"name": ")" + root + R"(", "children": [{"name": "a.txt", "value": )" +
         std::to_string(a) + R"(}, {"name": "sub", "children": [{"name": "b.bin", "value": )" +
         std::to_string(b) + R"(}, {"name": "c", "value": )" + std::to_string(c) + "}]}]}";
}

double blocksOf(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? 512.0 * static_cast<double>(st.st_blocks) : -1;
}

} // namespace

TEST(ToolOutputs, TreeListingsWithAndWithoutSizes) {
  if (!haveTool("tree"))
    GTEST_SKIP() << "tree is not installed";
  ScratchFolder cwd;
  buildFolder(cwd);
  const std::optional<std::string> sized = toolOutput("cd '" + cwd.path() + "' && tree -J -s d");
  const std::optional<std::string> plain = toolOutput("cd '" + cwd.path() + "' && tree -J d");
  ASSERT_TRUE(sized && plain);
  EXPECT_EQ(weighed(read(*sized, "tree.json")),
            weighed(read(plainEquivalent("d", 5, 3000, 1), "plain.json")));
  // Without sizes every leaf counts 1.
  EXPECT_EQ(weighed(read(*plain, "tree.json")),
            weighed(read(plainEquivalent("d", 1, 1, 1), "plain.json")));
}

TEST(ToolOutputs, NcduExportCountsDiskUsage) {
  if (!haveTool("ncdu"))
    GTEST_SKIP() << "ncdu is not installed";
  ScratchFolder cwd;
  buildFolder(cwd);
  const std::string root = cwd.file("d");
  const std::optional<std::string> exported = toolOutput("ncdu -o - '" + root + "'");
  ASSERT_TRUE(exported);
  EXPECT_EQ(weighed(read(*exported, "ncdu.json")),
            weighed(read(plainEquivalent(root, blocksOf(root + "/a.txt"),
                                         blocksOf(root + "/sub/b.bin"), blocksOf(root + "/sub/c")),
                         "plain.json")));
}

TEST(ToolOutputs, NcduExportCountsAHardLinkedFileOnce) {
  if (!haveTool("ncdu"))
    GTEST_SKIP() << "ncdu is not installed";
  ScratchFolder cwd;
  buildFolder(cwd);
  const std::string root = cwd.file("d");
  ASSERT_EQ(::link((root + "/sub/b.bin").c_str(), (root + "/again.bin").c_str()), 0);
  const std::optional<std::string> exported = toolOutput("ncdu -o - '" + root + "'");
  ASSERT_TRUE(exported);
  Hierarchy tree = read(*exported, "ncdu.json");
  applyInnerValues(tree, InnerValues::Ignore);
  EXPECT_EQ(tree.subtreeSize(0),
            blocksOf(root + "/a.txt") + blocksOf(root + "/sub/b.bin") + blocksOf(root + "/sub/c"));
  std::vector<std::string> names;
  for (const HierarchyNode &n : tree.nodes)
    names.push_back(n.name);
  EXPECT_THAT(names, ::testing::IsSupersetOf({"again.bin", "b.bin"}));
}

TEST(ToolOutputs, NpmDependenciesKeyedByName) {
  if (!haveTool("npm"))
    GTEST_SKIP() << "npm is not installed";
  ScratchFolder cwd;
  cwd.write(
      "p/package.json",
      R"({"name": "proj", "version": "1.0.0", "dependencies": {"a": "1.0.0", "c": "1.0.0"}})");
  cwd.write("p/node_modules/a/package.json",
            R"({"name": "a", "version": "1.0.0", "dependencies": {"b": "1.0.0"}})");
  cwd.write("p/node_modules/b/package.json", R"({"name": "b", "version": "1.0.0"})");
  cwd.write("p/node_modules/c/package.json", R"({"name": "c", "version": "1.0.0"})");
  const std::optional<std::string> listed =
      toolOutput("cd '" + cwd.file("p") + "' && npm ls --json --all --offline");
  ASSERT_TRUE(listed);
  EXPECT_EQ(weighed(read(*listed, "npm.json")),
            weighed(read(R"({"name": "proj", "children": [{"name": "a", "children": [
                {"name": "b", "value": 1}]}, {"name": "c", "value": 1}]})",
                         "plain.json")));
}

TEST(ToolOutputs, BlockDevicesAndMountsOfThisMachine) {
  if (haveTool("lsblk")) {
    const std::optional<std::string> devices = toolOutput("lsblk -J");
    const std::optional<std::string> disks = toolOutput("lsblk -d -n -o NAME");
    const std::optional<std::string> all = toolOutput("lsblk -l -n -o NAME");
    if (devices && disks && all && !lines(*disks).empty()) {
      const Hierarchy tree = read(*devices, "lsblk.json");
      ASSERT_FALSE(tree.empty());
      EXPECT_EQ(tree.nodes[0].name, "lsblk.json");
      EXPECT_EQ(tree.nodes[0].children.size(), lines(*disks).size());
      for (const std::string &name : lines(*all))
        EXPECT_TRUE(std::any_of(tree.nodes.begin(), tree.nodes.end(), [&](const HierarchyNode &n) {
          return n.name == name;
        })) << name;
    }
  }
  if (haveTool("findmnt")) {
    const std::optional<std::string> mounts = toolOutput("findmnt -J");
    const std::optional<std::string> targets = toolOutput("findmnt -l -n -o TARGET");
    if (mounts && targets) {
      const Hierarchy tree = read(*mounts, "findmnt.json");
      ASSERT_FALSE(tree.empty());
      // One mount at the top is the root itself; below it, mounts are named by the rest of
      // their path ("/sys/fs/cgroup" below "/sys" is "fs/cgroup"), except a mount over its
      // parent's own path, which keeps the whole path.
      std::vector<std::string> all = lines(*targets);
      const std::size_t expected = all.size() + (tree.nodes[0].name == "/" ? 0 : 1);
      EXPECT_EQ(static_cast<std::size_t>(tree.size()), expected);
      std::sort(all.begin(), all.end());
      const auto overmounts = all.end() - std::unique(all.begin(), all.end());
      const auto whole =
          std::count_if(tree.nodes.begin() + 1, tree.nodes.end(), [&](const HierarchyNode &n) {
            return n.parent > 0 && n.name.front() == '/';
          });
      EXPECT_EQ(whole, overmounts);
    }
  }
}
