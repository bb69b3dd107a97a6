// AtomicFile: the final name only ever holds a complete file; failures leave no temporary.
#include "write/AtomicFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using sunburst_cli::AtomicFile;

namespace {

// A fresh folder per test, removed afterwards.
class AtomicFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test's name keep tests running at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() /
          ("atomicfile-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are used again, so a folder left by a run that was cut short could still be
    // here.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A missing file reads as an empty string, just like an empty one; entries() tells the two
  // apart.
  static std::string contents(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
      names.push_back(e.path().filename());
    // The order of a directory listing is unspecified, so names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndLeavesNoTemporary) {
  const fs::path target = dir / "out.svg";
  // The unnamed stream is destroyed at the end of the statement, so "old" is flushed and closed
  // before the next step.
  std::ofstream(target) << "old";
  {
    AtomicFile file(target);
    std::string error;
    ASSERT_TRUE(file.open(error)) << error;
    file.write("new ");
    EXPECT_EQ(contents(target), "old") << "the target must not change before commit";
    file.write("content");
    ASSERT_TRUE(file.commit(error)) << error;
  }
  EXPECT_EQ(contents(target), "new content");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.svg"});
}

// The inner block ends the object's life without a commit, which leaves the cleaning up to its
// destructor.
TEST_F(AtomicFileTest, AFileDroppedWithoutCommitLeavesTheTargetAsItWas) {
  const fs::path target = dir / "out.tsv";
  std::ofstream(target) << "keep me";
  {
    AtomicFile file(target);
    std::string error;
    ASSERT_TRUE(file.open(error)) << error;
    file.write("half a fi");
    // Shows that there was a temporary to remove; otherwise the listing below would prove nothing.
    EXPECT_TRUE(fs::exists(file.temporaryPath()));
  }
  EXPECT_EQ(contents(target), "keep me");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.tsv"});
}

TEST_F(AtomicFileTest, OpenInAMissingFolderFailsNamingThePath) {
  const std::string target = (dir / "no-such-folder" / "out.svg").string();
  AtomicFile file(target);
  std::string error;
  EXPECT_FALSE(file.open(error));
  EXPECT_NE(error.find(target), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // With no file open, commit has to report failure too and not pass for an empty success.
  EXPECT_FALSE(file.commit(error));
}

TEST_F(AtomicFileTest, CommitOntoAFolderFailsAndRemovesTheTemporary) {
  const fs::path target = dir / "taken";
  fs::create_directory(target);
  // A folder with something in it cannot be replaced by renaming a file onto it, so the failure
  // comes at the last step, after open and write have succeeded.
  std::ofstream(target / "inside") << "x";
  AtomicFile file(target);
  std::string error;
  ASSERT_TRUE(file.open(error)) << error;
  file.write("data");
  EXPECT_FALSE(file.commit(error));
  EXPECT_NE(error.find(target.string()), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(contents(target / "inside"), "x");
  // file is still alive here, so it is commit that removed the temporary, not the destructor.
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"});
}

// A write that fails part-way (here: the file-size limit, as a full disk would) must not be
// renamed into place even though later calls succeed.
TEST_F(AtomicFileTest, AFailedWriteIsReportedByCommitAndNothingIsRenamed) {
  const fs::path target = dir / "big.svg";
  std::ofstream(target) << "previous picture";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; when it is ignored, the write past the limit fails with
  // an error instead.
  auto *const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The soft limit alone is lowered, so it can be raised again afterwards. At 64 bytes, the write
  // of 100 cannot complete.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  // Starts as true so that a failed open, which skips the commit, fails the test as well.
  bool committed = true;
  std::string error;
  {
    AtomicFile file(target);
    // A plain if, since an ASSERT would return from the test with the limit and the signal handler
    // still changed.
    if (file.open(error)) {
      file.write(std::string(100, 'a'));
      file.write("tail");
      committed = file.commit(error);
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(committed);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(contents(target), "previous picture");
  EXPECT_EQ(entries(), std::vector<std::string>{"big.svg"});
}

} // namespace
