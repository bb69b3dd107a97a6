// Tests of the folder scan on small folders made for each test: sizes (as du counts them, and
// apparent), order, links, excludes, other file systems, entries that cannot be read, and the
// progress line.
#include "read/DirectoryReader.h"
#include "CommandRunner.h"
#include "ReaderTestSupport.h"
#include "read/FoldedReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sunburst_cli;
using sunburst_test::nodeRows;
using sunburst_test::ScratchFolder;
using sunburst_test::shellOutput;
using ::testing::HasSubstr;

namespace {

// Any node without children counts as a leaf, so an empty folder shows up beside the files.
// Comparing the whole map also catches a leaf that is missing or should not be there; sizes held
// by inner nodes are not seen here.
std::map<std::string, double> leafSizes(const Hierarchy &t) {
  std::map<std::string, double> sizes;
  for (int i = 0; i < t.size(); ++i)
    if (t.nodes[i].children.empty())
      sizes[t.pathOf(i)] = t.nodes[i].size;
  return sizes;
}

// With apparent sizes the expected numbers are the byte counts a test writes, whatever block size
// the file system below the scratch folder uses. The other options keep their defaults.
DirectoryScanOptions apparent() {
  DirectoryScanOptions o;
  o.apparentSize = true;
  return o;
}

} // namespace

// An empty folder has no node below it, so it must come out as a leaf of size 0, just like the
// empty file tree/a/y.
TEST(DirectoryReader, FilesAreLeavesSizedInBytesAndChildrenSortByName) {
  ScratchFolder dir;
  dir.write("tree/b.txt", std::string(300, 'b'));
  dir.write("tree/a/deep/x.bin", std::string(1000, 'x'));
  dir.write("tree/a/y", "");
  dir.write("tree/C", std::string(7, 'c'));
  ASSERT_EQ(::mkdir(dir.file("tree/empty").c_str(), 0755), 0);
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  ASSERT_TRUE(readDirectory(dir.file("tree"), "tree", apparent(), t, stats, nullptr, error))
      << error;
  EXPECT_EQ(leafSizes(t), (std::map<std::string, double>{{"tree/C", 7},
                                                         {"tree/a/deep/x.bin", 1000},
                                                         {"tree/a/y", 0},
                                                         {"tree/b.txt", 300},
                                                         {"tree/empty", 0}}));
  std::vector<std::string> top;
  for (int c : t.nodes[0].children)
    top.push_back(t.nodes[c].name);
  // Names compare by byte value, so the capital 'C' (0x43) stands before 'a' (0x61). A sort that
  // ignores case would put C after b.txt and fail here.
  EXPECT_EQ(top, (std::vector<std::string>{"C", "a", "b.txt", "empty"}));
  // The root counts as an entry too: tree, C, a, deep, x.bin, y, b.txt and empty make 8 on both
  // sides.
  EXPECT_EQ(stats.entries, t.size());
  EXPECT_EQ(stats.unreadable, 0);
}

TEST(DirectoryReader, SymbolicLinksAreNotFollowedAndHardLinksCountOnce) {
  ScratchFolder dir;
  dir.write("outside/big", std::string(5000, 'o'));
  dir.write("tree/file", std::string(40, 'f'));
  // This target is an absolute path, so its length changes with the scratch folder; the expected
  // size is therefore computed from the path and not written as a number.
  ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("tree/to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("file", dir.file("tree/to-file").c_str()), 0);
  ASSERT_EQ(::symlink("missing", dir.file("tree/dangling").c_str()), 0);
  // Both names now lead to one inode. By name "file" comes before "hard", so file keeps the 40
  // bytes and hard gets no leaf at all, not even one of size 0.
  ASSERT_EQ(::link(dir.file("tree/file").c_str(), dir.file("tree/hard").c_str()), 0);
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  ASSERT_TRUE(readDirectory(dir.file("tree"), "tree", apparent(), t, stats, nullptr, error))
      << error;
  // A link weighs its own size (the length of its target text), never what it points to.
  EXPECT_EQ(leafSizes(t),
            (std::map<std::string, double>{
                {"tree/dangling", 7},
                {"tree/file", 40},
                {"tree/to-file", 4},
                {"tree/to-folder", static_cast<double>(dir.file("outside").size())}}));
}

TEST(DirectoryReader, FoldersListedOnSeveralThreadsMakeTheTreeOfAWalkOnOne) {
  // Folders are listed on several threads; the nodes are still numbered in the order of a walk
  // on one (depth first, by name, a folder's files before its sub-folders), and of the names of
  // a hard-linked file the first in that order is kept, whichever folder was listed first.
  ScratchFolder dir;
  // The expected paths are collected by hand in walk order while the files are made, so each
  // push_back below has to follow the order in which a single-threaded walk would meet the entry.
  std::vector<std::string> walk{"tree"};
  for (int f = 0; f < 30; ++f) {
    // The leading zero makes name order equal to loop order; without it d10 would sort before d2
    // and the list in walk would be wrong.
    const std::string folder = "tree/d" + std::string(f < 10 ? "0" : "") + std::to_string(f);
    walk.push_back(folder);
    for (const char *file : {"a", "b", "c"}) {
      // The length differs from folder to folder, which ties a size to its origin: files a, b and
      // c of d19 hold 20 bytes, the size expected of the kept link at the end.
      dir.write(folder + "/" + file, std::string(f + 1, 'x'));
      walk.push_back(folder + "/" + file);
    }
    // Enough entries for the listing to be shared out among the threads.
    for (int k = 100; k < 200; ++k) {
      // Numbers from 100 to 199 all have three digits, so they sort by name as they count, and 'm'
      // puts them after a, b and c.
      const std::string file = folder + "/m" + std::to_string(k);
      dir.write(file, "");
      walk.push_back(file);
    }
    // The sub-folder s comes after the files of its folder in the walk, and its own file directly
    // after it.
    dir.write(folder + "/s/z", "z");
    walk.push_back(folder + "/s");
    walk.push_back(folder + "/s/z");
  }
  // The links are made in the order d27, d13, d21, which differs from the walk's order, so neither
  // creation order nor the original name d19/b can decide which name is kept.
  for (const char *name : {"tree/d27/s/link", "tree/d13/s/link", "tree/d21/s/link"})
    ASSERT_EQ(::link(dir.file("tree/d19/b").c_str(), dir.file(name).c_str()), 0);
  // The first name in the walk is d13/s/link: it is kept where d13/s's other files are.
  walk.insert(std::find(walk.begin(), walk.end(), "tree/d13/s/z"), "tree/d13/s/link");
  // d19/b is met after d13/s/link and so loses its node. The names in d21 and d27 were not added
  // to walk in the first place, since they are dropped for the same reason.
  walk.erase(std::find(walk.begin(), walk.end(), "tree/d19/b"));
  // The thread count set below would stay in force for later tests, so the current one is kept to
  // be put back.
  const int threads = omp_get_max_threads();
  omp_set_num_threads(8);
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  const bool read = readDirectory(dir.file("tree"), "tree", apparent(), t, stats, nullptr, error);
  // This has to come before the assertion, because a failing ASSERT_TRUE returns from the test at
  // once and would leave the 8 threads set.
  omp_set_num_threads(threads);
  ASSERT_TRUE(read) << error;
  std::vector<std::string> numbered;
  for (int i = 0; i < t.size(); ++i)
    numbered.push_back(t.pathOf(i));
  // Entry i of numbered is the path of node i, so this compares the numbering itself and not just
  // the set of paths.
  EXPECT_EQ(numbered, walk);
  EXPECT_EQ(leafSizes(t)["tree/d13/s/link"], 20);
  EXPECT_EQ(stats.entries, t.size());
}

TEST(DirectoryReader, EntriesThatCannotBeReadAreNamedAndKeptAsEmptyFolders) {
  // Permissions bind only a user without privileges, so the scan runs in a child process that
  // gives them up and reports back through a pipe.
  ScratchFolder dir;
  // The child may run as another user, who needs search permission on the scratch folder to reach
  // the tree inside it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.write("tree/ok/file", std::string(10, 'k'));
  dir.write("tree/locked/secret", "s");
  dir.write("tree/locked2/secret", "s");
  // Mode 0 takes away reading and searching even from the owner, so the folder can be seen in its
  // parent but not listed.
  ASSERT_EQ(::chmod(dir.file("tree/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.file("tree/locked2").c_str(), 0), 0);
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(channel[0]);
    // The group has to go first: once the user id is given up, the process no longer has the right
    // to change its group. _exit ends the child without running destructors or exit handlers,
    // which belong to the parent's test run.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    Hierarchy t;
    DirectoryScanStats stats;
    std::string error;
    const bool ok = readDirectory(dir.file("tree"), "tree", apparent(), t, stats, nullptr, error);
    // A failed expectation in the child would be recorded in the child's memory alone, so the
    // results travel as one line of text and the parent does the checking.
    std::string report = std::to_string(ok) + " " + std::to_string(stats.unreadable) + " ";
    for (const auto &[path, size] : leafSizes(t))
      report += path + "=" + std::to_string(int(size)) + ",";
    report += " " + unreadableWarning(stats);
    if (::write(channel[1], report.data(), report.size()) < 0)
      ::_exit(3);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[512];
  // read returns 0 once no write end is open. The parent has closed its own copy, so the child's
  // exit ends the loop. Emptying the pipe before waitpid also keeps the child from blocking on a
  // full one.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Exit code 2 means the privileges could not be given up and 3 that the report could not be
  // written; a child killed by a signal fails here as well.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  const std::string tree = dir.file("tree");
  // The leading "1 2" says that the scan succeeded although two entries were unreadable: a locked
  // folder below the root is a warning, not an error, and stays in the tree with size 0.
  EXPECT_EQ(report, "1 2 tree/locked=0,tree/locked2=0,tree/ok/file=10, skipped 2 entries that "
                    "could not be read: '" +
                        tree + "/locked' (Permission denied), '" + tree +
                        "/locked2' (Permission denied)");
}

TEST(DirectoryReader, UnreadableWarningNamesTheFirstFew) {
  DirectoryScanStats stats;
  EXPECT_EQ(unreadableWarning(stats), "");
  stats.unreadable = 1;
  stats.unreadableNamed = {"'a' (Permission denied)"};
  EXPECT_EQ(unreadableWarning(stats),
            "skipped 1 entry that could not be read: 'a' (Permission denied)");
  // The count and the names are separate fields, and the tail of the message is their difference:
  // 5 counted less 3 named gives "and 2 more".
  stats.unreadable = 5;
  stats.unreadableNamed = {"'a' (x)", "'b' (y)", "'c' (z)"};
  EXPECT_EQ(unreadableWarning(stats),
            "skipped 5 entries that could not be read: 'a' (x), 'b' (y), 'c' (z) and 2 more");
}

TEST(DirectoryReader, SizesAreDiskUsageAsDuCountsThemOrApparentWithTheOption) {
  // The same folder read by the scan and from du's own listing (in bytes, so nothing is
  // rounded) must give the same tree; a sparse file weighs its blocks, not its length.
  ScratchFolder dir;
  dir.write("tree/small", "12345");
  dir.write("tree/sub/page", std::string(4096, 'p'));
  dir.write("tree/sub/deeper/odd", std::string(5000, 'o'));
  dir.write("tree/sub/deeper/empty", "");
  ASSERT_EQ(::symlink("small", dir.file("tree/link").c_str()), 0);
  {
    const int fd = ::open(dir.write("tree/sparse", "").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The three bytes start at offset 67108864, so the file's length becomes 67108867 while almost
    // nothing of it is stored.
    ASSERT_EQ(::pwrite(fd, "end", 3, 64 << 20), 3); // 64 MiB of hole, then one block
    ::close(fd);
  }
  for (const bool apparentSize : {false, true}) {
    SCOPED_TRACE(apparentSize ? "apparent" : "blocks");
    DirectoryScanOptions options;
    options.apparentSize = apparentSize;
    // du counts what a folder itself takes up, so the scan has to give the folders their own sizes
    // too, or the inner nodes of the two trees would differ.
    options.folderSizes = true;
    Hierarchy scanned;
    DirectoryScanStats stats;
    std::string error;
    ASSERT_TRUE(readDirectory(dir.file("tree"), "tree", options, scanned, stats, nullptr, error))
        << error;
    const std::string du =
        shellOutput(apparentSize ? "du -ab tree" : "du -a --block-size=1 tree", dir.path());
    ASSERT_NE(du, "");
    Hierarchy listed;
    PathListForm form;
    // du prints for a folder the total of all below it. Auto leaves it to the reader to notice
    // that, and form.totals tells that it did; the sizes in listed are then comparable to the
    // scan's own.
    ASSERT_TRUE(readPathList(du, FolderSizes::Auto, "du", "du", listed, form, error)) << error;
    EXPECT_TRUE(form.totals);
    // du sorts nothing: compare in name order, as the scan keeps it.
    for (HierarchyNode &n : listed.nodes)
      std::sort(n.children.begin(), n.children.end(),
                [&](int a, int b) { return listed.nodes[a].name < listed.nodes[b].name; });
    EXPECT_EQ(nodeRows(scanned), nodeRows(listed)) << du;
    // The root's total is du's total for the folder.
    std::vector<std::string> total;
    // subtreeSize adds up leaves, so the folders' own sizes are added separately. Childless nodes
    // give 0 in the lambda because they are already in the first sum.
    const double scannedTotal = scanned.subtreeSize(0) + [&] {
      double inner = 0;
      for (const HierarchyNode &n : scanned.nodes)
        inner += n.children.empty() ? 0 : n.size;
      return inner;
    }();
    EXPECT_EQ(std::to_string(static_cast<long long>(scannedTotal)) + "\ttree\n",
              shellOutput(apparentSize ? "du -sb tree" : "du -s --block-size=1 tree", dir.path()));
    for (int c : scanned.nodes[0].children)
      if (scanned.nodes[c].name == "sparse") {
        // The apparent size is exact, 67108867. How many blocks the file takes depends on the file
        // system, so the other case just asks for less than 1 MiB.
        if (apparentSize)
          EXPECT_EQ(scanned.nodes[c].size, (64 << 20) + 3);
        else
          EXPECT_LT(scanned.nodes[c].size, 1 << 20);
      }
  }
}

TEST(DirectoryReader, ExcludedEntriesAreLeftOutByNameOrPath) {
  ScratchFolder dir;
  dir.write("tree/keep.txt", "k");
  dir.write("tree/drop.o", "o");
  dir.write("tree/sub/also.o", "o");
  dir.write("tree/sub/cache/x", "x");
  dir.write("tree/other/cache/y", "y");
  DirectoryScanOptions options = apparent();
  // The first pattern matches a name in any folder, the second a path. That is why sub/cache goes
  // while other/cache stays.
  options.excludes = {"*.o", "*/sub/cache"};
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  ASSERT_TRUE(readDirectory(dir.file("tree"), "tree", options, t, stats, nullptr, error)) << error;
  // tree/sub loses both of its entries and still remains, as a childless node of size 0.
  EXPECT_EQ(nodeRows(t),
            (std::vector<std::string>{"tree=0", "tree/keep.txt=1", "tree/other=0",
                                      "tree/other/cache=0", "tree/other/cache/y=1", "tree/sub=0"}));
  // The three are drop.o, sub/also.o and sub/cache. The file x inside cache is not counted, since
  // an excluded folder is not entered.
  EXPECT_EQ(stats.excluded, 3);
  // du leaves out the same entries.
  const std::string du =
      shellOutput("du -ab --exclude='*.o' --exclude='*/sub/cache' tree | cut -f2 "
                  "| sort",
                  dir.path());
  EXPECT_EQ(du,
            "tree\ntree/keep.txt\ntree/other\ntree/other/cache\ntree/other/cache/y\ntree/sub\n");
}

TEST(DirectoryReader, OneFileSystemSkipsFoldersMountedFromOthers) {
  // /dev usually holds mount points of other file systems (/dev/shm, /dev/pts).
  struct stat dev, shm;
  // Different device numbers mark a mount. If both are on one device, the option has nothing to
  // skip and the test could not tell the two runs apart.
  if (::stat("/dev", &dev) != 0 || ::stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev)
    GTEST_SKIP() << "no file system mounted at /dev/shm";
  for (const bool one : {false, true}) {
    DirectoryScanOptions options;
    options.oneFileSystem = one;
    Hierarchy t;
    DirectoryScanStats stats;
    std::string error;
    ASSERT_TRUE(readDirectory("/dev", "dev", options, t, stats, nullptr, error)) << error;
    bool sawShm = false;
    for (int c : t.nodes[0].children)
      sawShm = sawShm || t.nodes[c].name == "shm";
    // With the option set the mounted folder leaves no node behind, not even an empty one.
    EXPECT_EQ(sawShm, !one);
  }
}

TEST(DirectoryReader, AFolderWithNothingInItIsRefused) {
  ScratchFolder dir;
  Hierarchy t;
  DirectoryScanStats stats;
  std::string error;
  // A folder with no entries is a fine leaf further down in a tree, but as the root it is refused,
  // because nothing would be left to draw.
  EXPECT_FALSE(readDirectory(dir.path(), "x", t, stats, nullptr, error));
  EXPECT_EQ(error, "the hierarchy has no nodes: folder '" + dir.path() + "' is empty");
  // The same error string serves all three calls, so each refusal must replace the old message and
  // not add to it.
  EXPECT_FALSE(readDirectory(dir.file("missing"), "x", t, stats, nullptr, error));
  EXPECT_EQ(error, "cannot read folder '" + dir.file("missing") + "': No such file or directory");
  const std::string file = dir.write("plain", "x");
  EXPECT_FALSE(readDirectory(file, "x", t, stats, nullptr, error));
  EXPECT_EQ(error, "cannot read folder '" + file + "': Not a directory");
  EXPECT_TRUE(t.empty());
}

TEST(DirectoryReader, ProgressIsRedrawnOnOneLineAndErasedAtTheEnd) {
  ScratchFolder dir;
  // 2100 files take the count past 1024, where the expected progress text is drawn, and being
  // empty they keep the size shown at 0.0 MB.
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
  // A carriage return and the terminal's erase-to-end-of-line sequence come before the text, so a
  // shorter line leaves no rest of a longer one behind.
  EXPECT_THAT(text, HasSubstr("\r\033[Kscanning: 1024 entries, 0.0 MB"));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  ASSERT_GE(text.size(), 4u);
  // The return, the escape, '[' and 'K' are the last four characters: the line is wiped with
  // nothing drawn after it.
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}
