// OutputSet and OutputFile: a file changes only when every output of the set was written
// completely; special files are written in place; clashing outputs are refused; nothing of a
// temporary is left behind, whichever way the temporaries are made.
#include "write/OutputSet.h"

#include "support/FileText.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using sunburst_cli::OutputFile;
using sunburst_cli::OutputSet;
using sunburst_cli::Temporaries;

namespace {

std::string contents(const fs::path &p) {
  return sunburst_test::fileText(p.string());
}

// Runs every test once with anonymous and once with named temporaries.
class OutputSetTest : public ::testing::TestWithParam<Temporaries> {
protected:
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Makes a file with the given text and returns its full path, ready to pass to OutputSet::add.
  // The stream is closed before the return, so the text is on disk.
  std::string file(const std::string &name, const std::string &text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  // Opens the set with the kind of temporaries this run of the test is for.
  bool open(OutputSet &set, std::string &error) const { return set.open(error, GetParam()); }

  sunburst_test::ScratchFolder scratch;
  // Initialised from scratch, so it must stay declared after it: members are initialised in the
  // order of declaration.
  const fs::path dir = scratch.path();
};

INSTANTIATE_TEST_SUITE_P(Temporaries, OutputSetTest,
                         ::testing::Values(Temporaries::Anonymous, Temporaries::Named),
                         [](const auto &info) {
                           // Becomes the end of the test's name, where GoogleTest takes letters,
                           // digits and underscores.
                           return info.param == Temporaries::Anonymous ? "Anonymous" : "Named";
                         });

TEST_P(OutputSetTest, CommitReplacesEveryTargetAndLeavesNoTemporary) {
  OutputSet set;
  OutputFile &svg = set.add(file("out.svg", "old picture"));
  OutputFile &tsv = set.add((dir / "new.tsv").string());
  std::string error;
  ASSERT_TRUE(open(set, error)) << error;
  // The writes to the two outputs are interleaved to show that each output keeps its own text. The
  // reference to svg is used after a second add, so adding must not move outputs already handed
  // out.
  svg.write("new ");
  tsv.write("table");
  svg.write("picture");
  EXPECT_EQ(contents(dir / "out.svg"), "old picture") << "nothing may change before commit";
  // An output that did not exist before must not show up early, not even empty.
  EXPECT_FALSE(fs::exists(dir / "new.tsv"));
  ASSERT_TRUE(set.commit(error)) << error;
  EXPECT_EQ(contents(dir / "out.svg"), "new picture");
  EXPECT_EQ(contents(dir / "new.tsv"), "table");
  EXPECT_EQ(entries(), (std::vector<std::string>{"new.tsv", "out.svg"}));
}

// The space taken ahead of the writes goes back with the end of the file: the new file holds
// its bytes and no more blocks than they take.
TEST_P(OutputSetTest, AGrownOutputKeepsItsBytesAndNoSpacePastThem) {
  const std::string path = file("big.svg", "old");
  std::string written;
  // Adds 48 pieces of 65536 bytes, 3145728 in all, and the tail makes it 3145732, not a multiple
  // of the piece size. Neighbouring pieces have different letters, so a lost or misplaced one
  // changes the text.
  for (int piece = 0; written.size() < (std::size_t(3) << 20); ++piece)
    written += std::string(65536, static_cast<char>('a' + piece % 26));
  written += "tail";
  // Used without a set, so the test takes the steps itself: open, write, finish, then
  // moveIntoPlace.
  OutputFile output(path);
  std::string error;
  ASSERT_TRUE(output.open(GetParam(), error)) << error;
  // substr stops at the end of the text, so the last round writes just the 4 bytes of the tail.
  for (std::size_t at = 0; at < written.size(); at += 65536)
    output.write(std::string_view(written).substr(at, 65536));
  ASSERT_TRUE(output.finish(error)) << error;
  ASSERT_TRUE(output.moveIntoPlace(error)) << error;
  EXPECT_EQ(contents(path), written);
  struct stat info {};
  // st_size is the length of the file and st_blocks the space it occupies, in units of 512 bytes.
  // The two can differ, so both are checked: the length exactly, the space below 3145732 + 65536 =
  // 3211268 bytes.
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(static_cast<std::size_t>(info.st_size), written.size());
  // Rounded up to whole blocks, with room for the file system's own; a step left reserved
  // would hold a megabyte more.
  EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, written.size() + (64u << 10));
  EXPECT_EQ(entries(), std::vector<std::string>{"big.svg"});
}

TEST_P(OutputSetTest, ASetDroppedWithoutCommitLeavesEveryFileAsItWas) {
  {
    // The block ends the set's life before the folder is looked at; its destructor has to do the
    // cleaning up.
    OutputSet set;
    OutputFile &out = set.add(file("out.tsv", "keep me"));
    std::string error;
    ASSERT_TRUE(open(set, error)) << error;
    out.write("half a fi");
  }
  EXPECT_EQ(contents(dir / "out.tsv"), "keep me");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.tsv"});
}

// The second output fails part-way (the file-size limit, as a full disk would); the first,
// complete, must not be renamed into place either.
TEST_P(OutputSetTest, AFailedWriteOfOneOutputLeavesEveryOldOutputAndNoTemporary) {
  const std::string small = file("small.svg", "old picture");
  const std::string big = file("big.tsv", "old table");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Without this the signal sent for going past the limit would end the test program.
  auto *const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // The limit counts for each file by itself: the 11 bytes of "new picture" fit within 64, the 100
  // bytes for the second output do not.
  limited.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

  // Set to the values that fail the checks below, so a step that was skipped cannot pass for a
  // success.
  bool opened = false, committed = true;
  std::string error;
  {
    OutputSet set;
    OutputFile &first = set.add(small);
    OutputFile &second = set.add(big);
    opened = open(set, error);
    // No ASSERT until the limit and the handler are restored, since it would return at once and
    // leave both changed for the tests that follow.
    if (opened) {
      first.write("new picture");
      second.write(std::string(100, 'a'));
      second.write("tail");
      committed = set.commit(error);
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_TRUE(opened) << error;
  EXPECT_FALSE(committed);
  // The error names the second output, the one that failed, and keeps the reason from its first
  // failed write.
  EXPECT_EQ(error, "cannot write " + big + ": File too large");
  EXPECT_EQ(contents(small), "old picture");
  EXPECT_EQ(contents(big), "old table");
  EXPECT_EQ(entries(), (std::vector<std::string>{"big.tsv", "small.svg"}));
}

// The output that can be opened is added first, so the failure of the second must also undo what
// was already done for it.
TEST_P(OutputSetTest, OpenFailuresNameTheOutputAndLeaveNothing) {
  fs::create_directory(dir / "taken");
  const struct {
    std::string path, reason;
  } cases[] = {
      {(dir / "no-such-folder" / "out.svg").string(), "No such file or directory"},
      {(dir / "taken").string(), "Is a directory"},
  };
  for (const auto &c : cases) {
    OutputSet set;
    set.add(file("fine.svg", "fine"));
    set.add(c.path);
    std::string error;
    EXPECT_FALSE(open(set, error)) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The message has to stay on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  // fine.svg is the file made by the test itself; no temporary stands beside it.
  EXPECT_EQ(entries(), (std::vector<std::string>{"fine.svg", "taken"}));
}

TEST_P(OutputSetTest, ARewrittenFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask) {
  const std::string secret = file("secret.svg", "old");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  const std::string shared = file("shared.svg", "old");
  ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
  // The umask belongs to the whole process, so the old one is kept and put back. With 022 a new
  // file gets 0666 & ~022 = 0644. The same mask would turn 0664 into 0644, so shared.svg keeps its
  // group write bit only if the mode is carried over from the old file.
  const mode_t mask = ::umask(022);
  OutputSet set;
  for (const std::string &path : {secret, shared, (dir / "fresh.svg").string()})
    set.add(path);
  std::string error;
  ASSERT_TRUE(open(set, error)) << error;
  for (const auto &output : set.outputs())
    output->write("new");
  // Kept in a variable so that the umask is back in place before a failed assertion can leave the
  // test.
  const bool committed = set.commit(error);
  ::umask(mask);
  ASSERT_TRUE(committed) << error;
  const auto modeOf = [](const fs::path &p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    // Drops the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky.
    return info.st_mode & 07777;
  };
  EXPECT_EQ(modeOf(secret), 0600u);
  EXPECT_EQ(modeOf(shared), 0664u);
  EXPECT_EQ(modeOf(dir / "fresh.svg"), 0644u);
  EXPECT_EQ(contents(secret), "new");
}

// Run as root (a folder scan often is), rewriting someone else's file leaves it theirs.
TEST_P(OutputSetTest, RootRewritingAUsersFileLeavesItTheirs) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can give a file to another owner";
  const std::string theirs = file("theirs.svg", "old");
  // The numbers need not belong to existing accounts. They differ from each other, so an exchange
  // of owner and group would show.
  ASSERT_EQ(::chown(theirs.c_str(), 4321, 4322), 0);
  OutputSet set;
  OutputFile &out = set.add(theirs);
  std::string error;
  ASSERT_TRUE(open(set, error)) << error;
  out.write("new");
  ASSERT_TRUE(set.commit(error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(theirs.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(contents(theirs), "new");
}

TEST_P(OutputSetTest, ASymbolicLinkIsWrittenThroughAndStaysALink) {
  file("real.svg", "old");
  fs::create_symlink("real.svg", dir / "link.svg");
  fs::create_directory(dir / "sub");
  // The link's text is relative to the folder the link is in, so it leads to made.svg beside sub.
  // That file does not exist yet, and writing through the link has to create it there.
  fs::create_symlink("../made.svg", dir / "sub" / "dangling.svg");
  OutputSet set;
  OutputFile &viaLink = set.add((dir / "link.svg").string());
  OutputFile &viaDangling = set.add((dir / "sub" / "dangling.svg").string());
  std::string error;
  ASSERT_TRUE(open(set, error)) << error;
  viaLink.write("new");
  viaDangling.write("made");
  ASSERT_TRUE(set.commit(error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "link.svg"));
  // The link still has its original relative text, so it was neither replaced nor made anew with a
  // full path.
  EXPECT_EQ(fs::read_symlink(dir / "link.svg"), "real.svg");
  EXPECT_EQ(contents(dir / "real.svg"), "new");
  EXPECT_TRUE(fs::is_symlink(dir / "sub" / "dangling.svg"));
  EXPECT_EQ(contents(dir / "made.svg"), "made");
  // The written files stand where the links lead, with no temporary next to them.
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.svg", "made.svg", "real.svg", "sub"}));
}

// Devices and FIFOs are written in place: replacing them with a regular file would destroy
// them, and their write errors are errors.
TEST_P(OutputSetTest, SpecialFilesAreWrittenInPlaceAndTheirErrorsReported) {
  {
    OutputSet set;
    OutputFile &null = set.add("/dev/null");
    std::string error;
    ASSERT_TRUE(open(set, error)) << error;
    null.write("discarded");
    EXPECT_TRUE(set.commit(error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  {
    OutputSet set;
    OutputFile &full = set.add("/dev/full");
    std::string error;
    ASSERT_TRUE(open(set, error)) << error;
    full.write("no room");
    // The failure shows right after the write, before any commit.
    EXPECT_TRUE(full.failed());
    EXPECT_FALSE(set.commit(error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing waits until someone opens it for reading, so the reader has to be
  // started before the set is opened. It reads until the writing end is closed.
  std::thread reader([&] { received = contents(fifo); });
  {
    OutputSet set;
    OutputFile &out = set.add(fifo);
    std::string error;
    // EXPECT and not ASSERT: returning here would destroy a thread that has not been joined, which
    // ends the program.
    EXPECT_TRUE(open(set, error)) << error;
    out.write("through the pipe");
    EXPECT_TRUE(set.commit(error)) << error;
  }
  // The set is gone by now and its end of the pipe closed, so the reader sees the end of the data.
  // received may be read only after the join.
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(entries(), std::vector<std::string>{"pipe"});
}

// An interrupt while the outputs are open removes the temporaries and ends the process with
// the signal; the old files stay.
TEST_P(OutputSetTest, AnInterruptRemovesTheTemporariesAndEndsWithTheSignal) {
  const std::string out = file("out.svg", "old");
  // The same old file serves all four rounds, so it has to survive each of them.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    // The statement runs in a child process, which the signal may end; the parent then looks at
    // the folder. The child reaches _Exit(3) if the open fails or the signal does not end it, and
    // that exit code does not count as killed by the signal.
    EXPECT_EXIT(
        {
          OutputSet set;
          OutputFile &file = set.add(out);
          OutputFile &table = set.add((dir / "new.tsv").string());
          std::string error;
          if (set.open(error, GetParam())) {
            file.write("half");
            table.write("half");
            ::raise(signal);
          }
          std::_Exit(3);
        },
        ::testing::KilledBySignal(signal), "")
        << strsignal(signal);
    EXPECT_EQ(contents(out), "old");
    // new.tsv was opened but never committed, so its name must not exist.
    EXPECT_EQ(entries(), std::vector<std::string>{"out.svg"}) << strsignal(signal);
  }
}

// Not run per kind of temporaries: the names are compared without opening the set.
TEST(OutputSetClashes, OutputsNamingOneFileOrTheInputAreRefused) {
  const sunburst_test::ScratchFolder scratch;
  const fs::path dir = scratch.path();
  std::ofstream(dir / "input.txt") << "a;b 1\n";
  std::ofstream(dir / "out.svg") << "old";
  fs::create_symlink("input.txt", dir / "input-link");
  fs::create_symlink("out.svg", dir / "out-link");
  // A hard link is a second name for the same file with no link to follow, so comparing resolved
  // paths would not find this clash.
  fs::create_hard_link(dir / "out.svg", dir / "out-hard");
  // Leads to a file that does not exist yet, so here there is no file whose identity could be
  // compared and the clash has to be found from the path.
  fs::create_symlink("future.svg", dir / "future-link");
  const std::string d = dir.string() + "/";
  // Inputs and outputs to compare, and the start of the expected message. Some messages stop
  // before the quoted name, where the case is about finding the clash and not about which spelling
  // is shown.
  const struct {
    std::string input;
    std::vector<std::string> outputs;
    std::string message; // empty: accepted
  } cases[] = {
      {"", {d + "a.svg", d + "b.tsv"}, ""},
      {d + "input.txt", {d + "out.svg", d + "t.tsv"}, ""},
      {"", {d + "a.svg", d + "a.svg"}, "-o and --dump name the same file ('" + d + "a.svg')"},
      {"", {d + "a.svg", d + "./a.svg"}, "-o and --dump name the same file"},
      {"", {d + "out.svg", d + "out-link"}, "-o and --dump name the same file"},
      {"", {d + "out-hard", d + "out.svg"}, "-o and --dump name the same file"},
      {"", {d + "future-link", d + "future.svg"}, "-o and --dump name the same file"},
      {"", {"-", "-"}, "-o and --dump name the same file ('standard output')"},
      {d + "input.txt", {d + "input.txt"}, "-o names the input file ('" + d + "input.txt')"},
      {d + "input-link", {d + "x.svg", d + "input.txt"}, "--dump names the input file"},
      {d + "input.txt", {d + "input-link"}, "-o names the input file"},
  };
  for (const auto &c : cases) {
    OutputSet set;
    // Roles go by position, so a case with one output tests -o alone and the second output is
    // --dump.
    const char *roles[] = {"-o", "--dump"};
    for (std::size_t k = 0; k < c.outputs.size(); ++k)
      set.add(c.outputs[k], roles[k]);
    std::string error;
    const bool accepted = set.refuseClashes(c.input, error);
    EXPECT_EQ(accepted, c.message.empty()) << c.outputs[0] << " " << c.outputs.back();
    if (!c.message.empty()) {
      // rfind from position 0 can match only at the very start, so this checks that the error
      // begins with the message.
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
  }
}

} // namespace
