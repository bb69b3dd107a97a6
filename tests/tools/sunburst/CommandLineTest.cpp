// Tests of the sunburst executable as a user runs it: what it writes and prints on success,
// and for every kind of bad input one line on standard error, a non-zero exit and no output
// file left behind.
#include "CommandRunner.h"
#include "read/DefaultHierarchy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sunburst_test;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

// Counts newline characters, so a last line without one would not be counted.
int lineCount(const std::string &text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// Runs in an empty folder, so the listing proves both the default output name and that no
// temporary file stays behind.
TEST(Command, WithoutInputDrawsTheEmbeddedTreeIntoSunburstSvg) {
  ScratchFolder cwd;
  const CommandResult r = runSunburst({}, cwd.path());
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "sunburst.svg\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listing(cwd.path()), (std::vector<std::string>{"sunburst.svg"}));
  const std::string svg = fileText(cwd.file("sunburst.svg"));
  EXPECT_THAT(svg, HasSubstr("<svg"));
  EXPECT_THAT(svg, HasSubstr("atlas"));
}

TEST(Command, DumpWritesOneRowPerNodeAfterTheHeader) {
  ScratchFolder cwd;
  const CommandResult r = runSunburst({"-o", "pic.svg", "--dump", "table.tsv"}, cwd.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "pic.svg\ntable.tsv\n");
  // The expected row count comes from the embedded tree itself, so the test holds when that tree
  // changes. The check against 30 keeps it from passing on a trivial tree.
  const int nodes = sunburst_cli::defaultHierarchy().size();
  EXPECT_GT(nodes, 30);
  const std::string table = fileText(cwd.file("table.tsv"));
  EXPECT_EQ(lineCount(table), nodes + 1);
  // The leading newline and the trailing tab pin the match to a whole path in the first column.
  EXPECT_THAT(table, HasSubstr("\natlas/src/core/Graph.cpp\t"));
}

// One folder holds an input of each kind, and each case picks one by its arguments. The file
// names, the content or an explicit --format have to lead to the right reader.
TEST(Command, ReadsEachInputKind) {
  ScratchFolder cwd;
  cwd.write("tree.json",
            R"({"name": "t", "children": [{"name": "a", "value": 2}, {"name": "b", "value": 1}]})");
  cwd.write("stacks.folded", "main;a 3\nmain;b 1\n");
  cwd.write("list.paths", "x/y\t5\nx/z\t6\n");
  cwd.write("folder/one", "1");
  cwd.write("folder/sub/two", "22");
  struct Case {
    std::vector<std::string> args;
    std::string stdinText;
    std::string expectedRow; // a row of the table that only this input makes
  };
  // The rows also pin down how the root is named: 'x/y' and 'x/z' share the top 'x', which becomes
  // the root, while 'p/q' and 'r' share none and are put under 'stdin'. The last case combines
  // several switches, and its row is at depth 1 so that --max-depth 1 keeps it.
  const std::vector<Case> cases = {
      {{"tree.json"}, "", "\nt/a\t"},
      {{"stacks.folded"}, "", "\nstacks.folded/main/b\t"},
      {{"list.paths"}, "", "\nx/z\t"},
      {{"folder"}, "", "\nfolder/sub/two\t"},
      {{"-", "--format", "paths"}, "p/q\t1\nr\t2\n", "\nstdin/p/q\t"},
      {{"-"}, R"([{"name": "s", "size": 1}])", "\nstdin/s\t"},
      {{"tree.json", "--no-leaf-size", "--sort", "--max-depth", "1", "--min-angle", "1",
        "--no-real-surface"},
       "",
       "\nt/b\t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    // Each run overwrites the same two files, so every table has to be read before the next case
    // starts.
    args.insert(args.end(), {"--dump", "out.tsv", "-o", "out.svg"});
    const CommandResult r = runSunburst(args, cwd.path(), c.stdinText);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(fileText(cwd.file("out.tsv")), HasSubstr(c.expectedRow));
  }
}

TEST(Command, RealSurfaceIsOnByDefaultAndCanBeSwitchedOff) {
  ScratchFolder cwd;
  // Returns the table's text for the given flags. Each call overwrites t.tsv, which is why the
  // content is returned and not the path.
  const auto table = [&](const std::vector<std::string> &flags) {
    std::vector<std::string> args{"--dump", "t.tsv"};
    args.insert(args.end(), flags.begin(), flags.end());
    const CommandResult r = runSunburst(args, cwd.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return fileText(cwd.file("t.tsv"));
  };
  const std::string byDefault = table({}), on = table({"--real-surface"}),
                    off = table({"--no-real-surface"});
  // Without this check, runs that wrote no table would compare equal as empty strings.
  EXPECT_FALSE(byDefault.empty());
  EXPECT_EQ(byDefault, on);
  EXPECT_NE(byDefault, off);
}

TEST(Command, CountedLeavesSurviveACut) {
  // Counting leaves and cutting below depth 1 must draw what sizes 3 and 1 draw: the cut node
  // stands for its three leaves, not for one.
  ScratchFolder cwd;
  // The sizes are chosen to expose a wrong count: by size 'a' would weigh 50 + 1 + 1 = 52 against
  // 90, by leaves it weighs 3 against 1, and as a single cut node it would weigh 1 against 1.
  cwd.write("deep.json", R"({"name": "r", "children": [
      {"name": "a", "children": [{"name": "x", "value": 50}, {"name": "y", "value": 1}, {"name": "z", "value": 1}]},
      {"name": "b", "value": 90}]})");
  cwd.write("cut.json",
            R"({"name": "r", "children": [{"name": "a", "value": 3}, {"name": "b", "value": 1}]})");
  const CommandResult counted = runSunburst(
      {"deep.json", "--no-leaf-size", "--max-depth", "1", "--dump", "counted.tsv"}, cwd.path());
  const CommandResult sized = runSunburst({"cut.json", "--dump", "sized.tsv"}, cwd.path());
  ASSERT_EQ(counted.exitCode, 0) << counted.err;
  ASSERT_EQ(sized.exitCode, 0) << sized.err;
  const std::string table = fileText(cwd.file("counted.tsv"));
  // The header and the rows of r, a and b; x, y and z are cut away.
  EXPECT_EQ(lineCount(table), 4);
  EXPECT_EQ(table, fileText(cwd.file("sized.tsv")));
}

TEST(Command, BadInputGetsOneLineOnStandardErrorAndNoOutput) {
  ScratchFolder cwd;
  cwd.write("bad.json", "{\n  \"name\": \"a\",,\n}");
  cwd.write("neg.json", R"({"name": "r", "children": [{"name": "a", "value": -2}]})");
  cwd.write("text.json", R"({"name": "r", "children": [{"name": "a", "value": "big"}]})");
  cwd.write("empty.json", "[]");
  cwd.write("empty.txt", "");
  cwd.write("words.txt", "a;b 1\na;b lots\n");
  // The lone byte 0xE9 is 'é' in Latin-1 but no complete UTF-8 sequence. It is the 14th byte of
  // the line, hence 1:14 below.
  cwd.write("latin1.json", "{\"name\": \"caf\xe9\", \"value\": 1}");
  cwd.write("fine.txt", "a 1\n");
  std::filesystem::create_directory(cwd.file("void"));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message; // the whole line, or a regular expression when it starts with '^'
  };
  // Exit code 1 stands for input, plug-in or output that fails while working, 2 for a command line
  // that is refused. The name with a newline in it must be printed escaped, or its message would
  // take two lines.
  const std::vector<Case> cases = {
      {{"missing.json"}, 1, "sunburst: cannot read 'missing.json': No such file or directory"},
      {{"new\nline.txt"}, 1, "sunburst: cannot read 'new\\nline.txt': No such file or directory"},
      {{"bad.json"},
       1,
       "sunburst: bad.json:2:15: malformed JSON: expected a string key in an object"},
      {{"latin1.json"},
       1,
       "sunburst: latin1.json:1:14: malformed JSON: the text is not valid UTF-8"},
      {{"empty.json"}, 1, "sunburst: empty.json: the hierarchy has no nodes (empty array)"},
      {{"empty.txt"}, 1, "sunburst: empty.txt: the hierarchy has no nodes (no data lines)"},
      {{"void"}, 1, "sunburst: the hierarchy has no nodes: folder 'void' is empty"},
      {{"neg.json"}, 1, "sunburst: neg.json: node 'r/a': size 'value' is negative: -2"},
      {{"text.json"},
       1,
       "sunburst: text.json: node 'r/a': size 'value' is not a number: the string \"big\""},
      {{"words.txt"}, 1, "sunburst: words.txt:2: the count 'lots' of 'a;b' is not a number"},
      {{"fine.txt", "--format", "json"},
       1,
       "sunburst: fine.txt:1:1: malformed JSON: expected a value (object, array, string, number, "
       "true, false or null)"},
      {{"void", "--format", "folded"}, 1, "sunburst: 'void' is a folder, not a folded file"},
      {{"fine.txt", "--format", "dir"},
       1,
       "sunburst: cannot read folder 'fine.txt': Not a directory"},
      {{"fine.txt", "--plugin", "/no/such/plugin.so"},
       1,
       "^sunburst: cannot load plug-in /no/such/plugin.so: .*"},
      {{"fine.txt", "-o", "no/such/dir/x.svg"}, 1, "^sunburst: .*no/such/dir/x.svg.*"},
      {{"--bogus"}, 2, "^sunburst: .*--bogus.*\\(see --help\\)"},
      {{"fine.txt", "extra.txt"}, 2, "^sunburst: .*extra.txt.*"},
      {{"--format", "xml", "fine.txt"}, 2, "^sunburst: .*xml.*"},
      {{"--max-depth", "-1", "fine.txt"}, 2, "^sunburst: .*max-depth.*"},
      {{"--max-depth", "two", "fine.txt"}, 2, "^sunburst: .*max-depth.*"},
      {{"--min-angle", "400", "fine.txt"}, 2, "^sunburst: .*min-angle.*"},
      {{"--json-name", "", "fine.txt"}, 2, "sunburst: JSON field names may not be empty"},
      {{"--real-surface", "--no-real-surface"},
       2,
       "sunburst: --real-surface excludes --no-real-surface (see --help)"},
  };
  for (const Case &c : cases) {
    std::string shown;
    for (const std::string &a : c.args)
      shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandResult r = runSunburst(c.args, cwd.path());
    ASSERT_TRUE(r.exited) << "killed by signal " << r.signal;
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = r.errLines();
    // This has to be an ASSERT, because lines[0] is read next. It ends the whole test, so the
    // cases after a failing one are not run.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    // The '^' is only a marker of this table and is stripped. MatchesRegex has to match the whole
    // line, which is why the patterns carry '.*' wherever text may vary.
    if (c.message[0] == '^')
      EXPECT_THAT(lines[0], MatchesRegex(c.message.substr(1)));
    else
      EXPECT_EQ(lines[0], c.message);
    // Nothing written, not even a temporary.
    for (const std::string &name : listing(cwd.path()))
      EXPECT_THAT(name,
                  ::testing::Not(::testing::AnyOf(StartsWith("sunburst.svg"), StartsWith("."))));
  }
}

// Help that was asked for is a result, not an error: exit code 0, and nothing on standard error.
TEST(Command, HelpGoesToStandardOutput) {
  ScratchFolder cwd;
  const CommandResult r = runSunburst({"--help"}, cwd.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("--min-angle"));
  EXPECT_THAT(r.out, HasSubstr("--no-leaf-size"));
  EXPECT_EQ(r.err, "");
}

TEST(Command, TimingsAreOneLineOnStandardError) {
  ScratchFolder cwd;
  const CommandResult r = runSunburst({"--timings"}, cwd.path());
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.errLines().size(), 1u) << r.err;
  // The whole line must match, so a changed order of the phases or an added one fails here.
  EXPECT_THAT(r.errLines()[0], MatchesRegex("sunburst: [0-9]+ nodes; read [0-9.]+ s, prepare "
                                            "[0-9.]+ s, layout [0-9.]+ s, write [0-9.]+ s"));
}

TEST(Command, ScanProgressShowsOnATerminalOnly) {
  ScratchFolder cwd;
  // 1500 files are enough for the count to pass the 1024 looked for below, but not to reach 2048.
  for (int i = 0; i < 1500; ++i)
    cwd.write("big/f" + std::to_string(i), "x");
  // Standard error a file: no progress at all.
  const CommandResult plain = runSunburst({"big"}, cwd.path());
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err, "");

  // Standard error a terminal: the counter is drawn, then erased.
  int master = -1;
  // forkpty() gives the child a new terminal as all three standard streams; the test reads what is
  // drawn there from `master`.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child is a copy of the test process, so it must leave by _exit() on failure and not
    // return into the test framework.
    if (::chdir(cwd.path().c_str()) != 0)
      ::_exit(127);
    ::execl(SUNBURST_EXECUTABLE, SUNBURST_EXECUTABLE, "big", "--no-labels",
            static_cast<char *>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  char buffer[4096];
  // Reading goes on until the child has closed the terminal, which Linux reports on this side as
  // an error instead of an end of file; both end the loop. It must come before waitpid(), since a
  // child blocked on a full terminal buffer would not end.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    screen.append(buffer, n);
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_THAT(screen, HasSubstr("scanning: 1024 entries"));
  // Carriage return followed by the terminal's code to erase to the end of the line: this is how
  // the counter is removed.
  EXPECT_THAT(screen, HasSubstr("\r\033[K"));
  // Standard output is the same terminal, so the name of the written file shows up here too.
  EXPECT_THAT(screen, HasSubstr("sunburst.svg"));
}

TEST(Command, UnreadableEntriesAreReportedOnceAtTheEnd) {
  ScratchFolder cwd;
  // mkdtemp() makes a folder only its owner can enter. The unprivileged user below has to enter it
  // and create tree.svg in it.
  ASSERT_EQ(::chmod(cwd.path().c_str(), 0777), 0);
  cwd.write("tree/ok", "1");
  cwd.write("tree/shut/a", "1");
  cwd.write("tree/shut2/b", "1");
  // Mode 0 is set only after the files inside are written. The scratch folder's destructor gives
  // the owner's rights back before it removes everything.
  ASSERT_EQ(::chmod(cwd.file("tree/shut").c_str(), 0), 0);
  ASSERT_EQ(::chmod(cwd.file("tree/shut2").c_str(), 0), 0);
  // Run as an unprivileged user when the tests run as root, so that permissions bind.
  std::vector<std::string> args{"tree", "-o", "tree.svg"};
  // Named as du names them: the path as given, then the reason.
  const std::string expected = "sunburst: skipped 2 entries that could not be read: "
                               "'tree/shut' (Permission denied), 'tree/shut2' (Permission "
                               "denied)\n";
  CommandResult r;
  // Root may read folders whatever their mode, so nothing would be skipped. Only a forked child
  // gives up its rights; the test process needs its own to go on and clean up.
  if (::getuid() == 0) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group goes first: once the user is changed, the process may no longer change its
      // group. Status 126 tells a failure here from a wrong report, which gives 1.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(126);
      // Failed expectations in this child would not reach the parent's test result, so the whole
      // verdict is packed into the exit status. Leaving by _exit() also skips the destructor of
      // `cwd`, which would remove the folder while the parent still needs it.
      const CommandResult inner = runSunburst(args, cwd.path());
      ::_exit(inner.exited && inner.exitCode == 0 && inner.err == expected &&
                      inner.out == "tree.svg\n"
                  ? 0
                  : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only for a child that exited, so a death by signal has to stop
    // the test first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run did not report exactly one line";
  } else {
    r = runSunburst(args, cwd.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, expected);
  }
  // Skipped entries do not stop the command: the picture is made from what could be read.
  EXPECT_TRUE(exists(cwd.file("tree.svg")));
}
