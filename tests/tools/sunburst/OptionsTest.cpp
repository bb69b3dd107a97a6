// The options that choose the output: --format, the output path's extension, and the input
// kinds that --format named before --input-format existed.
#include "Options.h"
#include "ParsedOptions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

// An output format named by --format wins over the extension, so "--format PDF -o x.svg" writes
// PDF into x.svg. In the last row json names an input kind, so the extension decides. With
// neither, the picture is SVG. The extension is compared without regard to case, while the path
// keeps its spelling, and a dot in a folder's name is no extension.
TEST(Options, OutputFormatFollowsFormatThenExtension) {
  const struct {
    // The empty list is a command line without arguments. When only --format is given, the default
    // path takes that format's extension, as in sunburst.png.
    std::vector<const char *> args;
    OutputFormat format;
    const char *path;
  } cases[] = {
      {{}, OutputFormat::Svg, "sunburst.svg"},
      {{"-o", "x.png"}, OutputFormat::Png, "x.png"},
      {{"-o", "dir.v2/Report.PDF"}, OutputFormat::Pdf, "dir.v2/Report.PDF"},
      {{"-o", "page.html"}, OutputFormat::Html, "page.html"},
      {{"-o", "page.htm"}, OutputFormat::Html, "page.htm"},
      {{"-o", "dir.png/picture"}, OutputFormat::Svg, "dir.png/picture"},
      {{"-o", "-"}, OutputFormat::Svg, "-"},
      {{"--format", "png"}, OutputFormat::Png, "sunburst.png"},
      {{"--format", "PDF", "-o", "x.svg"}, OutputFormat::Pdf, "x.svg"},
      {{"--format", "json", "-o", "x.pdf"}, OutputFormat::Pdf, "x.pdf"},
  };
  for (const auto &c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_TRUE(p.outcome.run) << p.err;
    EXPECT_EQ(p.options.outputFormat, c.format) << c.path;
    EXPECT_EQ(p.options.outputPath, c.path);
  }
}

// Naming the same input kind through both options is accepted, and an output format in --format
// leaves the input kind alone. Two kinds that differ are refused, which BadValuesAreUsageErrors
// checks.
TEST(Options, InputKindsInFormatStillWork) {
  const struct {
    std::vector<const char *> args;
    InputFormat kind;
  } cases[] = {
      {{"--format", "folded"}, InputFormat::Folded},
      {{"--format", "dir"}, InputFormat::Directory},
      {{"--input-format", "paths"}, InputFormat::Paths},
      {{"--input-format", "json", "--format", "json"}, InputFormat::Json},
      {{"--input-format", "json", "--format", "svg"}, InputFormat::Json},
  };
  for (const auto &c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_TRUE(p.outcome.run) << p.err;
    EXPECT_EQ(p.options.inputFormat, c.kind);
  }
}

TEST(Options, PictureOptions) {
  const Parsed p = parse({"--size", "800x600", "--title", "My tree", "--dark", "--palette",
                          "colorblind", "--color-by", "name", "--all-sectors", "--no-labels"});
  ASSERT_TRUE(p.outcome.run) << p.err;
  const PictureOptions &picture = p.options.picture;
  EXPECT_EQ(picture.width, 800);
  EXPECT_EQ(picture.height, 600);
  // The title is optional, and value_or gives a readable failure instead of reading an absent
  // value.
  EXPECT_EQ(picture.title.value_or("unset"), "My tree");
  EXPECT_TRUE(picture.dark);
  // The palette is a pointer, so the test must stop here on null before the next line reads its
  // name.
  ASSERT_NE(picture.palette, nullptr);
  EXPECT_EQ(picture.palette->name, "colorblind");
  EXPECT_EQ(picture.colourBy, ColourBy::Name);
  EXPECT_TRUE(picture.allSectors);
  EXPECT_FALSE(picture.labels);
  // No --max-depth was given above, so the depth is still fitted to the picture.
  EXPECT_TRUE(picture.fitDepth);

  // One number sets both sides, so 640 means 640 by 640. An empty title counts as set, unlike a
  // title that was never given.
  const Parsed square = parse({"--size", "640", "--title", "", "--max-depth", "3"});
  ASSERT_TRUE(square.outcome.run) << square.err;
  EXPECT_EQ(square.options.picture.width, 640);
  EXPECT_EQ(square.options.picture.height, 640);
  EXPECT_EQ(square.options.picture.title.value_or("unset"), "");
  EXPECT_FALSE(square.options.picture.fitDepth) << "a chosen depth is drawn whole";
  EXPECT_FALSE(parse({}).options.picture.title.has_value());
}

// The expected texts are only parts of the messages, so the loop checks the frame around them
// separately: the usage exit code, the program's name in front and a single line.
TEST(Options, BadValuesAreUsageErrors) {
  const struct {
    std::vector<const char *> args;
    const char *says;
  } cases[] = {
      {{"--format", "xml"}, "unknown format 'xml'"},
      {{"--input-format", "svg"}, "unknown input format 'svg'"},
      {{"--input-format", "json", "--format", "folded"}, "different input kinds"},
      {{"--size", "0"}, "--size wants W or WxH"},
      {{"--size", "100x"}, "--size wants W or WxH"},
      {{"--size", "99999999999"}, "--size wants W or WxH"},
      {{"--size", "-5x10"}, "--size wants W or WxH"},
      {{"--palette", "rainbow"}, "unknown palette 'rainbow'; palettes are default, colorblind"},
      {{"--color-by", "size"}, "unknown --color-by rule 'size'"},
      {{"-o", ""}, "the output path may not be empty"},
      {{"--top", "0"}, "--top wants a whole number from 1 to 2147483647, not '0'"},
      {{"--top", "-2"}, "--top wants a whole number from 1 to 2147483647, not '-2'"},
      {{"--top", "1.5"}, "--top wants a whole number from 1 to 2147483647, not '1.5'"},
      {{"--top", "3000000000"}, "--top wants a whole number from 1 to 2147483647"},
      {{"--json-size", ""}, "JSON field names may not be empty"},
  };
  for (const auto &c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.outcome.run) << c.says;
    EXPECT_EQ(p.outcome.exitCode, EXIT_USAGE);
    // With a start position of 0, rfind can match only at the very beginning.
    EXPECT_EQ(p.err.rfind("sunburst: ", 0), 0u) << p.err;
    EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
    // The first newline must also be the last character. An empty text would satisfy this too,
    // since size() - 1 then wraps round to npos, but the prefix check above fails for it.
    EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line: " << p.err;
  }
}

TEST(Options, TopTakesAWholeCount) {
  EXPECT_EQ(parse({"--top", "7"}).options.top, 7);
  // Zero stands for an absent --top and can't be typed, as the accepted range starts at 1.
  EXPECT_EQ(parse({}).options.top, 0);
}

TEST(Options, HelpGroupsTheOptionsAndNamesEveryInputKind) {
  const char *args[] = {"sunburst", "--help"};
  sunburst_cli::CommandOptions options;
  std::ostringstream out, err;
  // The count of 2 includes the program's name. The help is read from the ordinary output stream,
  // not the error stream.
  parseCommandLine(2, args, options, out, err);
  const std::string help = out.str();
  std::size_t last = 0;
  for (const char *heading : {"Input and output:", "Layout:", "JSON input:", "Picture:",
                              "Tables and path lists:", "Folder scans:", "What to show and say:"}) {
    // The newlines on both sides make the heading match only as a line of its own. Each one must
    // lie after the one before, so the order of the groups is fixed as well.
    const std::size_t at = help.find(std::string("\n") + heading + "\n");
    ASSERT_NE(at, std::string::npos) << heading << " in\n" << help;
    EXPECT_GT(at, last) << heading;
    last = at;
  }
  // The introduction is all the text before "Usage:", so a kind mentioned only among the options
  // doesn't count.
  const std::string intro = help.substr(0, help.find("Usage:"));
  for (const char *kind : {"JSON", "CSV", "TSV", "path list", "folded stacks", "folder"})
    EXPECT_NE(intro.find(kind), std::string::npos) << kind << " in\n" << intro;
  EXPECT_LT(help.find("--plugin"), help.find("JSON input:")) << "--plugin is a layout option";
}

} // namespace
