// Tests of input detection and whole-file reading: a table of contents and the kind each is
// taken for, the names of the kinds, display names, the sizes known before reading, and text
// inputs refused at their first NUL byte (a binary file, UTF-16 text, a huge sparse file)
// without being read whole.
#include "read/InputFile.h"
#include "CommandRunner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

using namespace sunburst_cli;
using sunburst_test::ScratchFolder;

// An empty name leaves the decision to the content. Otherwise content that opens like a JSON
// object or array wins over a .csv name, a .csv or .tsv name wins over what the lines look like,
// and a .json name settles bare values such as 42. A first line with a number in it is data: "a/b,
// tab, 12" is a path list, while "path, tab, bytes" heads a table.
TEST(InputFile, DetectsTheKindFromTheFirstLines) {
  const struct {
    const char *what;
    std::string content;
    const char *name;
    InputFormat expected;
  } cases[] = {
      {"object", "{\"name\": \"r\"}", "", InputFormat::Json},
      {"array after blanks and a byte-order mark", "\xEF\xBB\xBF \n\t[1]", "", InputFormat::Json},
      {"folded stacks", "main;a;b 12\n", "", InputFormat::Folded},
      {"folded stack of one frame", "main 3\n", "", InputFormat::Folded},
      {"empty", "", "", InputFormat::Folded},
      {"du -a", "4096\t./a/b\n8192\t./a\n", "", InputFormat::Paths},
      {"path, tab, size", "a/b\t12\n", "", InputFormat::Paths},
      {"du -h, refused as a path list with its hint, not read as a table",
       "4.0K\t/usr/include/fmtmsg.h\n24K\t/usr/include/a\n", "", InputFormat::Paths},
      {"bare find output", ".\n./a\n./a/b\n", "", InputFormat::Paths},
      {"bare absolute paths", "/usr/include/stdio.h\n", "", InputFormat::Paths},
      {"bare names with a space", "My Documents/notes\n", "", InputFormat::Paths},
      {"TSV of records", "id\tparent\tsize\n1\t\t\n", "", InputFormat::Tsv},
      {"TSV of paths", "path\tbytes\na/b\t1\n", "", InputFormat::Tsv},
      {"TSV of unknown names, rows alike", "name\tsize\na\t5\n", "", InputFormat::Tsv},
      {"a tab line without numbers, rows unlike: a path list", "x\ty\nx/z\n", "",
       InputFormat::Paths},
      {"CSV of records", "id,parent,value\n1,,\n", "", InputFormat::Csv},
      {"CSV of paths, quoted header", "\"Path\",\"Size\"\na,1\n", "", InputFormat::Csv},
      {"CSV of unknown names, rows alike", "node,up,bytes\na,,3\n", "", InputFormat::Csv},
      {"commas in bare paths, rows unlike", "a,b/c\nd\n", "", InputFormat::Paths},
      {"numbers in a comma line are data, not a header", "1,2\n3,4\n", "", InputFormat::Paths},
      {"the .csv name decides", "anything\n", "data/t.CSV", InputFormat::Csv},
      {"the .tsv name decides over a path list's look", "a/b\t12\n", "t.tsv", InputFormat::Tsv},
      {"JSON stays JSON whatever the name", "[{\"id\": 1}]", "t.csv", InputFormat::Json},
      {"the .json name decides for a bare number", "42", "data/n.JSON", InputFormat::Json},
      {"the .json name decides for a bare string", "\"hello\"\n", "s.json", InputFormat::Json},
      {"CRLF line ends", "id,parent\r\n1,\r\n", "", InputFormat::Csv},
  };
  // Names are compared in place of the enum values so that a failure prints the kind in words.
  for (const auto &c : cases)
    EXPECT_EQ(formatName(detectFormat(c.content, c.name)), std::string(formatName(c.expected)))
        << c.what;
}

TEST(InputFile, KindNamesRoundTrip) {
  for (const InputFormat f :
       {InputFormat::Auto, InputFormat::Json, InputFormat::Folded, InputFormat::Paths,
        InputFormat::Directory, InputFormat::Csv, InputFormat::Tsv}) {
    InputFormat parsed = InputFormat::Auto;
    EXPECT_TRUE(parseInputFormat(formatName(f), parsed)) << formatName(f);
    EXPECT_EQ(parsed, f);
  }
  // Starting from Json, not from Auto, shows that a refused name leaves the caller's value alone.
  // "CSV" is refused because these names are case-sensitive, unlike the file extension in
  // data/t.CSV above.
  InputFormat parsed = InputFormat::Json;
  for (const char *bad : {"", "CSV", "svg", "table"})
    EXPECT_FALSE(parseInputFormat(bad, parsed)) << bad;
  EXPECT_EQ(parsed, InputFormat::Json);
}

// A closing slash is dropped before the last part is taken, so tree/ gives tree and not an empty
// name; the root folder has no other part and keeps its slash.
TEST(InputFile, DisplayNames) {
  const struct {
    const char *path;
    const char *name;
  } cases[] = {{"-", "stdin"}, {"data/x.txt", "x.txt"}, {"tree/", "tree"}, {"/", "/"}};
  for (const auto &c : cases)
    EXPECT_EQ(displayName(c.path), c.name) << c.path;
}

TEST(InputFile, OnlyARegularFileHasASizeBeforeItIsRead) {
  ScratchFolder dir;
  // Two lines of 6 bytes each make the 12 expected below.
  const std::string file = dir.write("stacks.folded", "a;b 1\na;c 2\n");
  const std::string link = dir.file("link.folded");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  // No value means the size is unknown, which differs from the 0 of an empty file. A link is
  // followed to its target, so it gives 12 and not the length of its own target text. Folders,
  // devices and standard input have no size to tell beforehand, and a missing file is no error
  // here.
  const struct {
    std::string path;
    std::optional<std::uint64_t> size;
  } cases[] = {{file, 12},
               {dir.write("empty.json", ""), 0},
               {link, 12},
               {dir.path(), std::nullopt},
               {"-", std::nullopt},
               {"/dev/null", std::nullopt},
               {dir.file("missing.json"), std::nullopt}};
  for (const auto &c : cases)
    EXPECT_EQ(regularFileSize(c.path), c.size) << c.path;
}

TEST(InputFile, TextIsReadWholeWithPaddingBehind) {
  ScratchFolder dir;
  std::string big;
  // This makes 538890 bytes, so the content has to be put together from more than one read.
  for (int i = 0; i < 50000; ++i)
    big += "line " + std::to_string(i) + "\n"; // several first blocks long
  const struct {
    const char *file;
    std::string content;
  } cases[] = {{"empty", ""}, {"small", "a;b 1\n"}, {"big", big}};
  for (const auto &c : cases) {
    std::string content, error;
    ASSERT_TRUE(readWholeFile(dir.write(c.file, c.content), content, error)) << error;
    EXPECT_EQ(content, c.content) << c.file;
    // The padding lies between size() and capacity(), which is why the content still compares
    // equal. Even the empty file must have it.
    EXPECT_GE(content.capacity(), content.size() + INPUT_READ_PADDING) << c.file;
  }
}

TEST(InputFile, TextWithANulByteIsRefusedAtOnce) {
  ScratchFolder dir;
  // The NUL stands far behind the start, so the offset in the message must count from the
  // beginning of the file and not from the block it was found in.
  std::string late(200000, 'x');
  late[150000] = '\0';
  // The strings with NUL bytes are given with their lengths, as a string built from a bare literal
  // would end at the first NUL. In "binary" seven bytes precede it, hence offset 7. In "utf16" the
  // byte-order mark is recognised first; otherwise the NUL at offset 3 would make it look like a
  // binary file.
  const struct {
    const char *file;
    std::string content;
    std::string reason;
  } cases[] = {
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0",
                   9),
       "is not text: it holds a NUL byte at offset 7 (a binary file?)"},
      {"late", late, "is not text: it holds a NUL byte at offset 150000 (a binary file?)"},
      {"utf16", std::string("\xFF\xFEi\0d\0", 6),
       "is UTF-16 text; convert it to UTF-8 first (iconv -f UTF-16 -t UTF-8)"},
  };
  for (const auto &c : cases) {
    const std::string path = dir.write(c.file, c.content);
    std::string content, error;
    EXPECT_FALSE(readWholeFile(path, content, error)) << c.file;
    EXPECT_EQ(error, "'" + path + "' " + c.reason);
    // For "late" many bytes were read before the fault was met, and they must be dropped too, so a
    // caller does not go on with half a text.
    EXPECT_TRUE(content.empty());
  }
}

TEST(InputFile, AHugeSparseFileIsRefusedWithoutReadingIt) {
  // 64 GiB of hole: reading it whole would take minutes and as much memory. The refusal must
  // come from the first block, and the buffer must never have taken the file's size.
  ScratchFolder dir;
  const std::string path = dir.write("sparse", "");
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The shift is done in off_t, since 64 << 30 does not fit in an int. The result is kept so that
  // the descriptor is closed before the test may be skipped.
  const bool grown = ::ftruncate(fd, off_t(64) << 30) == 0;
  ::close(fd);
  if (!grown)
    GTEST_SKIP() << "the file system does not hold a 64 GiB sparse file";
  std::string content, error;
  EXPECT_FALSE(readWholeFile(path, content, error));
  EXPECT_EQ(error, "'" + path + "' is not text: it holds a NUL byte at offset 0 (a binary file?)");
  // A buffer sized from the file's length would have 64 GiB of capacity; staying under 1 MiB shows
  // that reading began with a small block.
  EXPECT_LT(content.capacity(), std::size_t(1) << 20);
}
