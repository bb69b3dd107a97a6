// Tests of the folder scan on small folders made for each test: sizes, order, links, entries
// that cannot be read, and the progress line.
#include "read/DirectoryReader.h"
#include "CommandRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sunburst_cli;
using sunburst_test::ScratchDir;
using ::testing::HasSubstr;

namespace {

std::map<std::string, double> leafSizes(const Hierarchy &t) {
  std::map<std::string, double> sizes;
  for (int i = 0; i < t.size(); ++i)
    if (t.nodes[i].children.empty())
      sizes[t.pathOf(i)] = t.nodes[i].size;
  return sizes;
}

} // namespace

TEST(DirectoryReader, FilesAreLeavesSizedInBytesAndChildrenSortByName) {
  ScratchDir dir;
  dir.write("tree/b.txt", std::string(300, 'b'));
  dir.write("tree/a/deep/x.bin", std::string(1000, 'x'));
  dir.write("tree/a/y", "");
  dir.write("tree/C", std::string(7, 'c'));
  ASSERT_EQ(::mkdir(dir.file("tree/empty").c_str(), 0755), 0);
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  ASSERT_TRUE(readDirectory(dir.file("tree"), "tree", t, stats, nullptr, error)) << error;
  EXPECT_EQ(leafSizes(t), (std::map<std::string, double>{{"tree/C", 7},
                                                         {"tree/a/deep/x.bin", 1000},
                                                         {"tree/a/y", 0},
                                                         {"tree/b.txt", 300},
                                                         {"tree/empty", 0}}));
  std::vector<std::string> top;
  for (int c : t.nodes[0].children)
    top.push_back(t.nodes[c].name);
  EXPECT_EQ(top, (std::vector<std::string>{"C", "a", "b.txt", "empty"}));
  EXPECT_EQ(stats.entries, t.size());
  EXPECT_EQ(stats.unreadable, 0);
}

TEST(DirectoryReader, SymbolicLinksAreNotFollowedAndHardLinksCountOnce) {
  ScratchDir dir;
  dir.write("outside/big", std::string(5000, 'o'));
  dir.write("tree/file", std::string(40, 'f'));
  ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("tree/to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("file", dir.file("tree/to-file").c_str()), 0);
  ASSERT_EQ(::symlink("missing", dir.file("tree/dangling").c_str()), 0);
  ASSERT_EQ(::link(dir.file("tree/file").c_str(), dir.file("tree/hard").c_str()), 0);
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  ASSERT_TRUE(readDirectory(dir.file("tree"), "tree", t, stats, nullptr, error)) << error;
  // A link weighs its own size (the length of its target text), never what it points to.
  EXPECT_EQ(leafSizes(t),
            (std::map<std::string, double>{
                {"tree/dangling", 7},
                {"tree/file", 40},
                {"tree/to-file", 4},
                {"tree/to-folder", static_cast<double>(dir.file("outside").size())}}));
}

TEST(DirectoryReader, EntriesThatCannotBeReadAreCountedAndSkipped) {
  // Permissions bind only a user without privileges, so the scan runs in a child process that
  // gives them up and reports back through a pipe.
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.write("tree/ok/file", std::string(10, 'k'));
  dir.write("tree/locked/secret", "s");
  dir.write("tree/locked2/secret", "s");
  ASSERT_EQ(::chmod(dir.file("tree/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.file("tree/locked2").c_str(), 0), 0);
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(channel[0]);
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    Hierarchy t;
    DirectoryScanStats stats;
    std::string error;
    const bool ok = readDirectory(dir.file("tree"), "tree", t, stats, nullptr, error);
    std::string report = std::to_string(ok) + " " + std::to_string(stats.unreadable) + " ";
    for (const auto &[path, size] : leafSizes(t))
      report += path + "=" + std::to_string(int(size)) + ",";
    if (::write(channel[1], report.data(), report.size()) < 0)
      ::_exit(3);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(report, "1 2 tree/ok/file=10,");
}

TEST(DirectoryReader, AFolderWithNothingInItIsRefused) {
  ScratchDir dir;
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  EXPECT_FALSE(readDirectory(dir.path(), "x", t, stats, nullptr, error));
  EXPECT_EQ(error, "the hierarchy has no nodes: folder '" + dir.path() + "' is empty");
  EXPECT_FALSE(readDirectory(dir.file("missing"), "x", t, stats, nullptr, error));
  EXPECT_EQ(error, "cannot read folder '" + dir.file("missing") + "': No such file or directory");
  const std::string file = dir.write("plain", "x");
  EXPECT_FALSE(readDirectory(file, "x", t, stats, nullptr, error));
  EXPECT_EQ(error, "cannot read folder '" + file + "': Not a directory");
  EXPECT_TRUE(t.empty());
}

TEST(DirectoryReader, ProgressIsRedrawnOnOneLineAndErasedAtTheEnd) {
  ScratchDir dir;
  for (int i = 0; i < 2100; ++i)
    dir.write("tree/f" + std::to_string(i), "");
  std::FILE *progress = std::tmpfile();
  ASSERT_NE(progress, nullptr);
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  ASSERT_TRUE(readDirectory(dir.file("tree"), "tree", t, stats, progress, error)) << error;
  std::rewind(progress);
  std::string text;
  for (int c; (c = std::fgetc(progress)) != EOF;)
    text += static_cast<char>(c);
  std::fclose(progress);
  EXPECT_THAT(text, HasSubstr("\r\033[Kscanning: 1024 entries, 0.0 MB"));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}
