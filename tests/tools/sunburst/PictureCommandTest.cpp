// The picture options through the executable: the depth note on standard error, the frame
// options, and the size of the picture of a million leaves.
#include "CommandRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace sunburst_test;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// Builds two folded stacks: "main;idle 40" and one that runs from main through frame0 to frame99
// with 60 samples. The long stack has 101 names, which the command reports as 102 levels, and the
// counts add up to 100 samples. Tests below rely on both figures.
std::string deepProfile() {
  std::string text = "main;idle 40\nmain";
  for (int d = 0; d < 100; ++d)
    text += ";frame" + std::to_string(d);
  return text + " 60\n";
}

TEST(PictureCommand, SaysHowManyLevelsItDrewUnlessTheDepthWasChosen) {
  ScratchFolder cwd;
  cwd.write("deep.folded", deepProfile());
  const CommandResult cut = runSunburst({"deep.folded"}, cwd.path());
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  // The pattern must match all of standard error, so no other message may appear. The number of
  // levels drawn is left open, but the total is fixed.
  EXPECT_THAT(cut.err, MatchesRegex("sunburst: drew [0-9]+ of 102 levels; --max-depth N for "
                                    "more\n"));
  const CommandResult chosen = runSunburst({"deep.folded", "--max-depth", "60"}, cwd.path());
  ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_EQ(chosen.err, "");
  const CommandResult shallow = runSunburst({}, cwd.path());
  EXPECT_EQ(shallow.err, "") << "a tree whose rings all fit says nothing";
}

TEST(PictureCommand, FrameOptionsShapeTheSvg) {
  ScratchFolder cwd;
  cwd.write("deep.folded", deepProfile());
  const CommandResult r =
      runSunburst({"deep.folded", "--size", "640x480", "--title", "CPU <profile>", "--dark",
                   "--palette", "colorblind", "--color-by", "name", "-o", "p.svg"},
                  cwd.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string svg = fileText(cwd.file("p.svg"));
  EXPECT_THAT(svg, HasSubstr("width=\"640\" height=\"480\" viewBox=\"0 0 640 480\""));
  // The angle brackets of the title must arrive escaped, or they would be read as markup in the
  // SVG.
  EXPECT_THAT(svg, HasSubstr("<title>CPU &lt;profile&gt;</title>"));
  EXPECT_THAT(svg, HasSubstr("fill=\"#17191d\"")) << "the dark background";
  EXPECT_THAT(svg, HasSubstr("100 samples")) << "folded stacks count samples";
  const CommandResult plain = runSunburst({"deep.folded", "-o", "q.svg"}, cwd.path());
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_THAT(fileText(cwd.file("q.svg")), HasSubstr("<title>deep.folded</title>"))
      << "the title defaults to the input's name";
}

TEST(PictureCommand, AMillionLeavesGiveAPictureOfAFewMegabytes) {
  ScratchFolder cwd;
  {
    // Tasks of very different sizes: the first hundred hold most leaves.
    std::ofstream out(cwd.file("million.folded"));
    for (int i = 0; i < 1000000; ++i) {
      // The cube makes low task numbers crowded: leaf 500000 has share 0.5 and lands in task 375
      // of 3000, so half the leaves sit in the first eighth of the tasks.
      const double share = i / 1e6;
      out << "main;worker" << i % 7 << ";task" << int(3000 * share * share * share) << ";leaf" << i
          << " " << 1 + i % 3 << "\n";
    }
  }
  // The stream above went out of scope with its block, so the file is flushed and closed before
  // the command reads it.
  const CommandResult r = runSunburst({"million.folded", "-o", "m.svg"}, cwd.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto bytes = std::filesystem::file_size(cwd.file("m.svg"));
  std::cout << "[ figures  ] 1,000,000 leaves: " << bytes << " bytes of SVG\n";
  // The limit is 20 MiB, or 20,971,520 bytes. The line count below keeps a nearly empty picture
  // from passing.
  EXPECT_LT(bytes, 20u << 20);
  const std::string svg = fileText(cwd.file("m.svg"));
  EXPECT_GT(std::count(svg.begin(), svg.end(), '\n'), 1000) << "a picture with something in it";
}

TEST(PictureCommand, NamesThatAreNoTextStillDrawInEveryFormat) {
  // A Latin-1 file name and one with a newline, as folders hold them.
  ScratchFolder cwd;
  // The byte E9 followed by a hyphen is not valid UTF-8. The SVG must carry the replacement
  // character, bytes EF BF BD, in its place.
  cwd.write("odd/caf\xE9-menu.txt", std::string(5000, 'x'));
  cwd.write("odd/line\nbreak.txt", std::string(3000, 'x'));
  cwd.write("odd/plain.txt", std::string(4000, 'x'));
  for (const char *output : {"odd.svg", "odd.png", "odd.pdf"}) {
    const CommandResult r = runSunburst({"odd", "--apparent-size", "-o", output}, cwd.path());
    EXPECT_EQ(r.exitCode, 0) << output << ": " << r.err;
    EXPECT_GT(fileText(cwd.file(output)).size(), 1000u) << output;
  }
  EXPECT_THAT(fileText(cwd.file("odd.svg")), HasSubstr("caf\xEF\xBF\xBD-menu.txt"));
}

TEST(PictureCommand, PngAndPdfFollowTheExtensionOrTheFormat) {
  ScratchFolder cwd;
  cwd.write("deep.folded", deepProfile());
  const CommandResult png =
      runSunburst({"deep.folded", "--size", "300x200", "-o", "p.png"}, cwd.path());
  ASSERT_EQ(png.exitCode, 0) << png.err;
  const std::string image = fileText(cwd.file("p.png"));
  // The signature takes 8 bytes, the first chunk's length and type 8 more, then width and height 4
  // each. More than 24 bytes makes the reads at 16 and 20 stay inside the string.
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The header's width and height, big-endian.
  const auto word = [&](std::size_t at) {
    // The casts keep bytes above 127 from being sign-extended where char is signed. A width of 300
    // is stored as 0, 0, 1, 44, which gives 256 + 44.
    return (unsigned char)image[at] << 24 | (unsigned char)image[at + 1] << 16 |
           (unsigned char)image[at + 2] << 8 | (unsigned char)image[at + 3];
  };
  EXPECT_EQ(word(16), 300);
  EXPECT_EQ(word(20), 200);
  const CommandResult pdf = runSunburst({"deep.folded", "--format", "pdf"}, cwd.path());
  ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
  // Without -o the command picks the name itself and prints it on standard output.
  EXPECT_EQ(pdf.out, "sunburst.pdf\n");
  EXPECT_EQ(fileText(cwd.file("sunburst.pdf")).substr(0, 5), "%PDF-");
}

} // namespace
