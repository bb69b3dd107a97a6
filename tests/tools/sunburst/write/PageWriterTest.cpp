// The interactive page as the command writes it: its HTML keeps every name in its place, and
// the page's own script (run in Node, without a browser) decodes the embedded tree to exactly
// the plug-in's angles, ring radii, sizes and names, and formats numbers as the pictures do.
// How the page looks and reacts is checked in Chromium by the tests in tests/browser/.
#include "write/PageWriter.h"
#include "CommandRunner.h"
#include "LaidOutFixture.h"
#include "picture/Numbers.h"
#include "write/Base64.h"
#include "write/PageAssets.h"
#include "write/PageData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

constexpr double TWO_PI = 6.283185307179586;

std::string nodePath() {
  for (const char *candidate : {"/usr/bin/node", "/usr/bin/nodejs", "/usr/local/bin/node"})
    if (::access(candidate, X_OK) == 0)
      return candidate;
  return "";
}

// Runs `script` in Node with `input` on standard input; its standard output, or a failure.
std::string runNode(const std::string &node, const ScratchFolder &scratch,
                    const std::string &script, const std::string &input) {
  const std::string js = scratch.file("run.js"), in = scratch.file("in.txt"),
                    out = scratch.file("out.txt"), err = scratch.file("err.txt");
  std::ofstream(js) << script;
  std::ofstream(in) << input;
  const std::string command = node + " " + js + " <" + in + " >" + out + " 2>" + err;
  EXPECT_EQ(std::system(command.c_str()), 0) << fileText(err);
  return fileText(out);
}

std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Turns a from the root's start to `p`, in [0, 1).
double turnsOf(const kel::Coord &p, double rootStart) {
  double t = (std::atan2(double(p.y()), double(p.x())) - rootStart) / TWO_PI;
  return t - std::floor(t);
}

// The distance between two angles in turns, across the wrap.
double turnDistance(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d - std::floor(d), 1 - (d - std::floor(d)));
}

// A tree with the names and sizes that are awkward to carry: a NUL, non-ASCII letters, markup,
// equal names, a fraction, a zero, a size beyond 2^52, a deep chain and a wide fan, of more
// nodes than the encoder reads in a few blocks (so on several threads), whose names repeat
// across them.
Hierarchy awkwardTree() {
  Hierarchy h;
  const int root = h.addNode("r\xC3\xA9seau", -1);
  const int a = h.addNode(std::string("nul\0byte", 8), root);
  h.addNode("</script><b>x", a, 0.25);
  h.addNode("same", a, 3);
  h.addNode("same", a, 0);
  const int big = h.addNode("\xE6\x97\xA5\xE6\x9C\xAC", root);
  h.addNode("huge", big, 9007199254740993.0);
  h.addNode("same", big, 1);
  int chain = h.addNode("chain", root);
  for (int k = 0; k < 40; ++k)
    chain = h.addNode("link" + std::to_string(k % 3), chain);
  h.addNode("end", chain, 5e12);
  const int fan = h.addNode("fan", root);
  for (int k = 0; k < 20000; ++k)
    h.addNode("f" + std::to_string(k % 997), fan, 1 + k % 7);
  return h;
}

TEST(PageScript, DecodesTheEmbeddedTreeToThePluginsGeometrySizesAndNames) {
  const std::string node = nodePath();
  if (node.empty())
    GTEST_SKIP() << "node is not installed";
  ScratchFolder scratch;
  LaidOutTree tree;
  LayoutOptions options; // "Real surface" on: rings of equal area, each thinner than the last
#ifdef SUNBURST_MODULE_PATH
  options.pluginPath = SUNBURST_MODULE_PATH;
#endif
  std::string error;
  ASSERT_TRUE(layOut(awkwardTree(), options, tree, error)) << error;
  const CompactHierarchy &h = tree.hierarchy;
  std::vector<Rgb> fills(h.nodes.size());
  for (std::size_t i = 0; i < fills.size(); ++i)
    fills[i] = Rgb{static_cast<unsigned char>(i % 5), 0, 0};
  const PageTree encoded = encodePageTree(tree, fills);
  EXPECT_EQ(encoded.colours.size(), 5u);

  std::string base64;
  appendBase64(base64, encoded.bytes);
  const std::string script = std::string(pageScriptFile("tree.js")) + R"(
const tree = readTree(base64Bytes(require('fs').readFileSync(0, 'utf8')));
const lines = [];
for (let d = 0; d < tree.depthCount; d++) lines.push('ring ' + tree.radii[2 * d] + ' ' + tree.radii[2 * d + 1]);
for (let i = 0; i < tree.count; i++)
  lines.push([tree.parent[i], tree.depth[i], tree.colourOf[i], tree.size[i], tree.start[i], tree.stop[i],
    Buffer.from(tree.names[tree.nameOf[i]]).toString('hex')].join(' '));
console.log(lines.join('\n'));
)";
  std::istringstream out(runNode(node, scratch, script, base64));

  const std::vector<int> order = h.preOrder();
  const std::vector<int> depths = h.depths();
  std::vector<int> position(h.nodes.size());
  for (std::size_t p = 0; p < order.size(); ++p)
    position[order[p]] = static_cast<int>(p);
  const auto &rootOutline = tree.polygons->nodeValue(tree.nodeOf[0]);
  const double rootStart = std::atan2(double(rootOutline[0].y()), double(rootOutline[0].x()));

  std::string word;
  for (int d = 0; d <= *std::max_element(depths.begin(), depths.end()); ++d) {
    double inner = 0, outer = 0;
    ASSERT_TRUE(out >> word >> inner >> outer);
    ASSERT_EQ(word, "ring");
    const int i = static_cast<int>(std::find(depths.begin(), depths.end(), d) - depths.begin());
    const auto &outline = tree.polygons->nodeValue(tree.nodeOf[i]);
    EXPECT_NEAR(inner, std::hypot(outline[0].x(), outline[0].y()), 1e-4) << "depth " << d;
    EXPECT_NEAR(outer, std::hypot(outline[outline.size() / 2].x(), outline[outline.size() / 2].y()),
                1e-4)
        << "depth " << d;
  }
  for (int i : order) {
    int parent = 0, depth = 0, colour = 0;
    double size = 0, start = 0, stop = 0;
    std::string name;
    ASSERT_TRUE(out >> parent >> depth >> colour >> size >> start >> stop >> name) << "node " << i;
    const CompactNode n = h.nodes[i];
    EXPECT_EQ(parent, n.parent < 0 ? -1 : position[n.parent]) << n.name;
    EXPECT_EQ(depth, depths[i]);
    EXPECT_EQ(colour, i % 5);
    EXPECT_EQ(size, tree.subtreeSizes[i]) << n.name;
    std::string shown(n.name);
    if (shown.find('\0') != std::string::npos)
      shown.replace(shown.find('\0'), 1, "\xE2\x90\x80");
    EXPECT_EQ(name, hexOf(shown));
    // The plug-in's outline starts on the inner arc at the start angle; its outer arc starts
    // at the end angle.
    const auto &outline = tree.polygons->nodeValue(tree.nodeOf[i]);
    EXPECT_LT(turnDistance(start, turnsOf(outline[0], rootStart)), 1e-6) << n.name;
    EXPECT_LT(turnDistance(stop, turnsOf(outline[outline.size() / 2], rootStart)), 1e-6) << n.name;
    EXPECT_LE(start, stop);
  }
  EXPECT_FALSE(out >> word) << "more nodes than the tree has";
}

TEST(PageScript, FormatsSizesAndSharesAsThePicturesDo) {
  const std::string node = nodePath();
  if (node.empty())
    GTEST_SKIP() << "node is not installed";
  ScratchFolder scratch;
  const std::vector<double> values = {
      0,      1,          2.5,     0.125,     0.0001234, 999.5,      1023.4, 1023.5,   1024,
      1536,   10239,      1048575, 1.5e9,     117386851, 123456.789, 1e15,   1e15 + 2, 1e22,
      -42.25, 3.14159265, 1e-7,    2.0000005, 5e18,      0.5,        2304,   2.0625};
  const std::vector<std::pair<double, double>> shares = {
      {1, 3},           {2, 3}, {1, 8},    {1, 1e7},  {99.9999, 100}, {0.0004, 100},
      {5, 5},           {0, 5}, {1, 0},    {1, 1000}, {125, 1000},    {1, 200000},
      {199999, 200000}, {3, 7}, {49, 400}, {9, 800}};
  std::string input, expected;
  for (double v : values) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g\n", v);
    input += std::string("size ") + text;
    expected += formatSize(v, SizeUnit::Plain) + "|" + formatSize(v, SizeUnit::Bytes) + "|" +
                formatSize(v, SizeUnit::Samples) + "\n";
  }
  for (const auto &[part, whole] : shares) {
    char text[96];
    std::snprintf(text, sizeof text, "share %.17g %.17g\n", part, whole);
    input += text;
    expected += formatShare(part, whole) + "\n";
  }
  const std::string script = std::string(pageScriptFile("numbers.js")) + R"(
const out = [];
for (const line of require('fs').readFileSync(0, 'utf8').trim().split('\n')) {
  const [kind, a, b] = line.split(' ');
  if (kind === 'size') out.push(['plain', 'bytes', 'samples'].map((u) => formatSize(Number(a), u)).join('|'));
  else out.push(formatShare(Number(a), Number(b)));
}
console.log(out.join('\n'));
)";
  EXPECT_EQ(runNode(node, scratch, script, input), expected);
}

TEST(PageHtml, KeepsTheTitleAndNamesInsideTheirPlacesAndAsksForNothingOutside) {
  LaidOutTree tree;
  layOutFlat(twoBranchTree("</script><script>alert(1)</script>"), tree);
  PictureOptions options;
  options.title = "A & B </script> <i>";
  const std::string html = pageHtml(tree, options);
  EXPECT_NE(html.find("<title>A &amp; B &lt;/script&gt; &lt;i&gt;</title>"), std::string::npos);
  // Only the page's own three script elements close.
  std::size_t closes = 0;
  for (std::size_t at = html.find("</script"); at != std::string::npos;
       at = html.find("</script", at + 1))
    ++closes;
  EXPECT_EQ(closes, 3u);
  for (const char *outside : {"http:", "https:", "<link", " src=", "@import", "url("})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(html.find("@@"), std::string::npos) << "a placeholder was left";
}

TEST(PageCommand, HtmlOutputByExtensionOrFormatAndFailureLeavesNothing) {
  ScratchFolder dir;
  CommandResult byName = runSunburst({"-o", "tree.html"}, dir.path());
  ASSERT_EQ(byName.exitCode, 0) << byName.err;
  EXPECT_EQ(byName.out, "tree.html\n");
  EXPECT_EQ(fileText(dir.file("tree.html")).rfind("<!DOCTYPE html>", 0), 0u);

  CommandResult byFormat = runSunburst({"--format", "html", "-o", "page.out"}, dir.path());
  ASSERT_EQ(byFormat.exitCode, 0) << byFormat.err;
  EXPECT_NE(fileText(dir.file("page.out")).find("id=\"sunburst-data\""), std::string::npos);

  CommandResult missing = runSunburst({"-o", "no/such/folder/tree.html"}, dir.path());
  EXPECT_NE(missing.exitCode, 0);
  ASSERT_EQ(missing.errLines().size(), 1u) << missing.err;
  EXPECT_EQ(missing.errLines()[0].rfind("sunburst: ", 0), 0u);
  EXPECT_FALSE(exists(dir.file("no")));
}

} // namespace
