// Tests of the sunburst executable on every input form: listings that du and find make of a
// folder the test builds, tables and the folder itself must lay out as their JSON equivalent;
// faulty inputs end with one line and nothing written; --root, --top, --verbose, --version.
#include "CommandRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sunburst_test;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The lines of a dump in sorted order, without the columns that number the nodes (which follow
// the input's order): equal trees laid out alike give equal lists.
std::vector<std::string> sortedLines(const std::string &text) {
  const auto fields = [](const std::string &line) {
    std::vector<std::string> all;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      all.push_back(line.substr(start, tab - start));
    all.push_back(line.substr(start));
    return all;
  };
  std::vector<std::string> lines;
  std::vector<bool> numbering;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> cells = fields(line);
    if (numbering.empty())
      for (const std::string &name : cells)
        numbering.push_back(name == "id" || name == "parent");
    std::string kept;
    for (std::size_t k = 0; k < cells.size(); ++k)
      if (k >= numbering.size() || !numbering[k])
        kept += cells[k] + '\t';
    lines.push_back(kept);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Runs a shell command in `cwd` with its standard output sent to file `into` there.
void shell(const std::string &command, const std::string &cwd, const std::string &into) {
  const std::string line = "cd '" + cwd + "' && " + command + " > '" + into + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// tree/             the folder every listing is made of; distinct sizes, so --sort fixes
//   readme    5     the order of siblings whatever order a tool lists them in
//   src/main.c 3000
//   src/lib/a.c 9000
//   src/lib/b.c 1
//   docs/guide 4097
void buildTree(const ScratchFolder &cwd) {
  cwd.write("tree/readme", "hello");
  cwd.write("tree/src/main.c", std::string(3000, 'm'));
  cwd.write("tree/src/lib/a.c", std::string(9000, 'a'));
  cwd.write("tree/src/lib/b.c", "b");
  cwd.write("tree/docs/guide", std::string(4097, 'g'));
}

const char *const TREE_JSON = R"({"name": "tree", "children": [
  {"name": "readme", "value": 5},
  {"name": "src", "children": [
    {"name": "main.c", "value": 3000},
    {"name": "lib", "children": [{"name": "a.c", "value": 9000}, {"name": "b.c", "value": 1}]}]},
  {"name": "docs", "children": [{"name": "guide", "value": 4097}]}]})";

} // namespace

TEST(CommandInputs, EveryFormOfOneFolderLaysOutLikeItsJson) {
  ScratchFolder cwd;
  buildTree(cwd);
  cwd.write("tree.json", TREE_JSON);
  shell("du -ab tree", cwd.path(), "du.txt");
  shell("find tree -printf '%s\\t%p\\n'", cwd.path(), "find.txt");
  shell("find tree -type f -printf '%p\\t%s\\n'", cwd.path(), "files.txt");
  cwd.write("records.csv", "id,parent,size,name\n1,,,tree\n2,1,5,readme\n3,1,,src\n"
                           "4,3,3000,main.c\n5,3,,lib\n6,5,9000,a.c\n7,5,1,b.c\n8,1,,docs\n"
                           "9,8,4097,guide\n");
  cwd.write("records.tsv", "name\tparent\tvalue\ntree\t\t\nreadme\ttree\t5\nsrc\ttree\t\n"
                           "main.c\tsrc\t3000\nlib\tsrc\t\na.c\tlib\t9000\nb.c\tlib\t1\n"
                           "docs\ttree\t\nguide\tdocs\t4097\n");
  cwd.write("paths.csv", "path,bytes\n\"tree/readme\",5\ntree/src/main.c,3000\n"
                         "tree/src/lib/a.c,9000\ntree/src/lib/b.c,1\ntree/docs/guide,4097\n");
  const CommandResult json =
      runSunburst({"tree.json", "--sort", "--dump", "json.tsv", "-o", "json.svg"}, cwd.path());
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const std::vector<std::string> expected = sortedLines(fileText(cwd.file("json.tsv")));
  ASSERT_GT(expected.size(), 9u);

  const struct {
    std::vector<std::string> args;
    bool foldersHaveOwnValues; // du and find give folders their own blocks
  } inputs[] = {
      {{"tree", "--apparent-size"}, false},
      {{"du.txt"}, true},
      {{"find.txt"}, true},
      {{"files.txt"}, false},
      {{"-", "--input-format", "paths"}, true}, // du's listing on standard input
      {{"records.csv"}, false},
      {{"records.tsv", "--id-column", "name"}, false},
      {{"paths.csv"}, false},
  };
  for (const auto &input : inputs) {
    SCOPED_TRACE(input.args[0] + (input.args.size() > 1 ? " " + input.args[1] : ""));
    std::vector<std::string> args = input.args;
    args.insert(args.end(), {"--sort", "--dump", "out.tsv", "-o", "out.svg"});
    const CommandResult r =
        runSunburst(args, cwd.path(), input.args[0] == "-" ? fileText(cwd.file("du.txt")) : "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (input.foldersHaveOwnValues)
      EXPECT_THAT(r.err, StartsWith("sunburst: ignored the values of 4 nodes with children"));
    else
      EXPECT_EQ(r.err, "");
    EXPECT_EQ(sortedLines(fileText(cwd.file("out.tsv"))), expected);
  }
}

TEST(CommandInputs, FolderScansCountBlocksUnlessAskedForBytes) {
  // (The scan's totals are checked against du's to the byte in the reader's tests.)
  ScratchFolder cwd;
  buildTree(cwd);
  {
    const int fd = ::open(cwd.write("tree/sparse", "").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "x", 1, 256 << 20), 1); // a 256 MiB hole, then one block
    ::close(fd);
  }
  const CommandResult apparent =
      runSunburst({"tree", "--apparent-size", "--top", "2", "--verbose"}, cwd.path());
  ASSERT_EQ(apparent.exitCode, 0) << apparent.err;
  EXPECT_THAT(apparent.out, HasSubstr("256.0 MiB  99.99%    sparse\n"));
  EXPECT_THAT(apparent.err, HasSubstr("as a folder: apparent sizes in bytes"));
  const CommandResult blocks = runSunburst({"tree", "--top", "2", "--verbose"}, cwd.path());
  ASSERT_EQ(blocks.exitCode, 0) << blocks.err;
  EXPECT_THAT(blocks.out, Not(HasSubstr("MiB")));
  EXPECT_THAT(blocks.err, HasSubstr("as a folder: disk usage in allocated blocks, as du counts"));
  EXPECT_FALSE(exists(cwd.file("sunburst.svg"))) << "--top alone draws no picture";

  const CommandResult excluded =
      runSunburst({"tree", "--exclude", "sparse", "--exclude", "*.c", "--top", "9"}, cwd.path());
  ASSERT_EQ(excluded.exitCode, 0) << excluded.err;
  EXPECT_THAT(excluded.out, Not(HasSubstr("sparse")));
  EXPECT_THAT(excluded.out, Not(HasSubstr(".c\n")));
  EXPECT_THAT(excluded.out, HasSubstr("  guide\n"));
}

TEST(CommandInputs, RootTopVerboseAndVersion) {
  ScratchFolder cwd;
  buildTree(cwd);
  shell("du -ab \"$PWD/tree\"", cwd.path(), "du.txt");
  const std::string top = cwd.file("tree");
  const CommandResult sub = runSunburst(
      {"du.txt", "--root", top + "/src", "--top", "3", "--verbose", "-o", "src.svg"}, cwd.path());
  ASSERT_EQ(sub.exitCode, 0) << sub.err;
  // The sub-tree is drawn, its largest nodes listed, and how the input was read said.
  EXPECT_THAT(sub.out, StartsWith("11.7 KiB  100%  src\n")) << "du -ab counts bytes";
  EXPECT_THAT(sub.out, HasSubstr("  100%  src\n"));
  EXPECT_THAT(sub.out, HasSubstr("    lib\n"));
  EXPECT_THAT(sub.out, HasSubstr("      a.c\n"));
  EXPECT_THAT(sub.out, HasSubstr("src.svg\n"));
  EXPECT_TRUE(exists(cwd.file("src.svg")));
  EXPECT_THAT(sub.err, HasSubstr("sunburst: read 'du.txt' as a path list: size, tab, path on each "
                                 "line (as du -a and find -printf '%s\\t%p\\n' write); a "
                                 "folder's size is its subtree's total, as du gives it; the "
                                 "folder every path starts in is the root; sizes in bytes, as "
                                 "du -ab counts; 9 nodes\n"));

  cwd.write("stacks.folded", "main;parse 3\nmain;run;step 5\n");
  const CommandResult folded =
      runSunburst({"stacks.folded", "--root", "main;run", "--top", "5"}, cwd.path());
  ASSERT_EQ(folded.exitCode, 0) << folded.err;
  EXPECT_EQ(folded.out, "5 samples  100%  run\n5 samples  100%    step\n");

  const CommandResult version = runSunburst({"--version"}, cwd.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, testing::MatchesRegex("sunburst [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

TEST(CommandInputs, ToolOutputsThatCountBytesShowSizesInBytes) {
  // Made once by the tools on one small folder (tests/tools/data): docs/guide.txt holds 123457
  // bytes in 124 KiB of blocks, and the files take 172 KiB of blocks in all.
  const struct {
    const char *file;
    const char *guide; // its size in the guide's tooltip
    const char *total; // the centre's
  } inputs[] = {
      {"project-ncdu.json", "124.0 KiB", "172.0 KiB"},       // disk usage
      {"project-du-a.txt", "124.0 KiB", "172.0 KiB"},        // du's KiB
      {"project-du-ab.txt", "120.6 KiB", "158.2 KiB"},       // bytes
      {"project-tree-sizes.json", "120.6 KiB", "158.2 KiB"}, // tree -s
      {"project-tree.json", "1", "5"},                       // no sizes: leaves counted
  };
  ScratchFolder cwd;
  for (const auto &input : inputs) {
    SCOPED_TRACE(input.file);
    const CommandResult r = runSunburst(
        {std::string(SUNBURST_TEST_DATA_DIR) + "/" + input.file, "-o", "out.svg"}, cwd.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string svg = fileText(cwd.file("out.svg"));
    EXPECT_THAT(svg, HasSubstr(std::string("<title>guide.txt\n") + input.guide + "\n"));
    EXPECT_THAT(svg, HasSubstr(std::string(">") + input.total + "</text>"));
  }
}

TEST(CommandInputs, FaultyInputsEndWithOneLineAndNothingWritten) {
  ScratchFolder cwd;
  cwd.write("cycle.csv", "id,parent\nr,\na,b\nb,a\n");
  cwd.write("orphan.tsv", "id\tparent\nr\t\nx\tnope\n");
  cwd.write("bad.txt", "4096\ta\n4.0K\tb\n");
  cwd.write("binary.bin", std::string("\x7f"
                                      "ELF\0\0\0",
                                      7));
  cwd.write("ok.csv", "id,parent\nr,\na,r\n");
  const struct {
    std::vector<std::string> args;
    const char *error;
  } cases[] = {
      {{"cycle.csv"},
       "sunburst: cycle.csv:3: the parents of ids 'a' -> 'b' -> 'a' form a cycle "
       "(each id is followed by its parent)\n"},
      {{"orphan.tsv"},
       "sunburst: orphan.tsv:3: the parent 'nope' of id 'x' is not the id of any "
       "record\n"},
      {{"bad.txt"},
       "sunburst: bad.txt:2: the count '4.0K' of 'b' is not a number (du -h rounds "
       "sizes: use du -a or du -ab)\n"},
      {{"binary.bin"},
       "sunburst: 'binary.bin' is not text: it holds a NUL byte at offset 4 (a "
       "binary file?)\n"},
      {{"ok.csv", "--root", "r/zz"},
       "sunburst: --root 'r/zz': the root 'r' has no child 'zz' (it has 'a')\n"},
      {{"ok.csv", "--value-column", "size"},
       "sunburst: ok.csv:1: no column 'size' (--value-column) in the header 'id', 'parent'\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out.svg", "--dump", "out.tsv"});
    const CommandResult r = runSunburst(args, cwd.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(cwd.file("out.svg")));
    EXPECT_FALSE(exists(cwd.file("out.tsv")));
  }
}
