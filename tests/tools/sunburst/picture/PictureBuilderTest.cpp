// Building the picture from real layouts: tooltips and the centre, the depth that fits the
// output, runs of thin siblings merged, labels on a scanned folder tree.
#include "picture/PictureBuilder.h"
#include "LaidOutFixture.h"
#include "read/DirectoryReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

using namespace sunburst_cli;
using namespace sunburst_test;

namespace {

// Returns nothing because ASSERT_TRUE needs a void function; the result goes to `out`. A failed
// assertion leaves only this helper, not the calling test. The tree is taken by value, so a caller
// can pass a copy and lay the same hierarchy out again.
void layOutReal(Hierarchy h, LaidOutTree &out) {
  LayoutOptions options;
#ifdef SUNBURST_MODULE_PATH
  options.pluginPath = SUNBURST_MODULE_PATH;
#endif
  std::string error;
  ASSERT_TRUE(layOut(std::move(h), options, out, error)) << error;
}

// The pointer leads into `p.sectors` and holds only while `p` lives unchanged. It is null for a
// node without a sector of its own, such as one below the depth cut or inside a merged run.
const PictureSector *sectorOf(const Picture &p, int node) {
  for (const PictureSector &s : p.sectors)
    if (s.node == node)
      return &s;
  return nullptr;
}

TEST(PictureBuilder, TooltipsCentreAndTitle) {
  LaidOutTree tree;
  layOutFlat(twoBranchTree(), tree);
  PictureOptions options;
  const Picture p = buildPicture(tree, options);
  EXPECT_EQ(p.width, 1000);
  EXPECT_EQ(p.sectors.size(), 5u);
  const PictureSector *a = sectorOf(p, 1);
  ASSERT_NE(a, nullptr);
  // A's 2 is half of the root's 4, and the root is both its parent and the whole, so the shares
  // agree. A1's 1 is half of A but a quarter of the root. The root itself gets no share line.
  EXPECT_EQ(a->tooltip.text(p.tooltips), "A\n2\n50% of parent, 50% of all");
  EXPECT_EQ(sectorOf(p, 2)->tooltip.text(p.tooltips), "A1\n1\n50% of parent, 25% of all");
  EXPECT_EQ(sectorOf(p, 0)->tooltip.text(p.tooltips), "root\n4");
  EXPECT_EQ(sectorOf(p, 0)->innerRadius, 0) << "the root is the centre disc";
  ASSERT_EQ(p.centre.size(), 2u);
  EXPECT_EQ(p.centre[0].text, "root");
  EXPECT_EQ(p.centre[1].text, "4");
  EXPECT_EQ(p.title.text, "root") << "the title defaults to the root's name";
  EXPECT_EQ(p.levelsDrawn, 3);
  EXPECT_EQ(p.levelsInTree, 3);
  EXPECT_NEAR(p.radius, sectorOf(p, 2)->outerRadius, 1e-6) << "the outer ring reaches the edge";
  EXPECT_GT(p.centreY, 500) << "the title band pushes the sunburst down";
  for (const PictureText &label : p.labels) {
    // An assertion rather than an expectation, since the value indexes `p.sectors` next. Sector 0
    // is excluded because the root's name stands in the centre lines, not among the labels.
    ASSERT_GE(label.sector, 1);
    const PictureSector &s = p.sectors[label.sector];
    const double r = std::hypot(label.x - p.centreX, label.y - p.centreY);
    EXPECT_GT(r, s.innerRadius);
    EXPECT_LT(r, s.outerRadius);
  }
  EXPECT_EQ(p.labels.size(), 4u) << "every sector here has room for its name";

  // An empty title differs from one left unset: it gives no title instead of the root's name.
  // Without the band the centre sits at half the height, 400 / 2 = 200, which also bounds the
  // radius.
  options.title = "";
  options.unit = SizeUnit::Bytes;
  options.width = 600;
  options.height = 400;
  const Picture bare = buildPicture(tree, options);
  EXPECT_TRUE(bare.title.text.empty());
  EXPECT_EQ(bare.centreY, 200);
  EXPECT_LE(bare.radius, 200);
  EXPECT_EQ(bare.centre[1].text, "4 B");
  // Turning labels off drops those on sectors but keeps the two centre lines.
  options.title = "Disk use";
  options.labels = false;
  const Picture titled = buildPicture(tree, options);
  EXPECT_EQ(titled.title.text, "Disk use");
  EXPECT_TRUE(titled.labels.empty());
  EXPECT_EQ(titled.centre.size(), 2u);
}

// root -> "wide" (one leaf) and a chain of `length` nodes, each of the same weight.
Hierarchy deepChain(int length) {
  Hierarchy h;
  const int root = h.addNode("root", -1);
  h.addNode("wide", root, 1);
  int parent = root;
  // Only the last node has a size of its own; the others pass 0 and count by their subtree. Each
  // chain node thus weighs 1, the same as "wide", and spans half the circle at every depth.
  for (int d = 0; d < length; ++d)
    parent = h.addNode("frame" + std::to_string(d), parent, d + 1 == length ? 1 : 0);
  return h;
}

TEST(PictureBuilder, ADeepChainIsCutWhereRingsGetTooThin) {
  LaidOutTree tree;
  layOutReal(deepChain(100), tree);
  PictureOptions options;
  const Picture p = buildPicture(tree, options);
  // The root and 100 frames, one to a level.
  EXPECT_EQ(p.levelsInTree, 101);
  EXPECT_LT(p.levelsDrawn, 101);
  EXPECT_GE(p.levelsDrawn, 8);
  // Depth counts from 0 at the root, hence the + 1 when it is compared with the number of levels.
  // The root is a disc, not a ring, so the minimum thickness is not asked of it.
  int deepest = 0;
  for (const PictureSector &s : p.sectors) {
    deepest = std::max(deepest, s.depth);
    if (s.depth > 0) {
      EXPECT_GE(s.outerRadius - s.innerRadius, options.minRingPixels - 1e-9) << s.depth;
    }
  }
  EXPECT_EQ(deepest + 1, p.levelsDrawn);
  EXPECT_GE(p.radius, 0.45 * 1000 - 40) << "the drawn rings fill the picture";

  // Without the depth fit each node keeps its sector, however thin the rings become.
  options.fitDepth = false;
  const Picture all = buildPicture(tree, options);
  EXPECT_EQ(all.levelsDrawn, 101);
  EXPECT_EQ(all.sectors.size(), tree.hierarchy.nodes.size());
}

TEST(PictureBuilder, RunsOfThinSiblingsAreOneSectorEach) {
  Hierarchy h;
  const int root = h.addNode("root", -1);
  h.addNode("big", root, 1e6);
  const int small = h.addNode("small", root);
  for (int i = 0; i < 1000; ++i)
    h.addNode("a" + std::to_string(i), small, 1);
  // "small" weighs 1000 + 50000 + 3000 = 54000 of 1054000, so one "a" leaf gets about 0.0003
  // degrees while "mid" gets about 17. Standing between the two groups, "mid" splits the thin
  // leaves into two runs, because a run joins only neighbours.
  const int mid = h.addNode("mid", small, 5e4);
  for (int i = 0; i < 1500; ++i)
    h.addNode("b" + std::to_string(i), small, 2);
  LaidOutTree tree;
  layOutReal(h, tree);
  PictureOptions options;
  const Picture p = buildPicture(tree, options);
  // A merged run stands for no single node and has a negative `node`. The checks by index below
  // rely on the runs coming in the order of the siblings they replace.
  std::vector<const PictureSector *> runs;
  for (const PictureSector &s : p.sectors)
    if (s.node < 0)
      runs.push_back(&s);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(p.mergedRuns, 2);
  EXPECT_EQ(p.mergedItems, 2500);
  EXPECT_EQ(runs[0]->items, 1000);
  EXPECT_EQ(runs[0]->parent, small);
  EXPECT_EQ(runs[0]->tooltip.name, "1,000 items");
  EXPECT_EQ(runs[0]->tooltip.sizeText(p.tooltips.unit), "1,000");
  EXPECT_EQ(runs[1]->tooltip.name, "1,500 items");
  EXPECT_EQ(runs[1]->tooltip.sizeText(p.tooltips.unit), "3,000");
  const PictureSector *middle = sectorOf(p, mid);
  ASSERT_NE(middle, nullptr);
  // Each run fills exactly the gap its leaves had, from the edge of "small" to the edge of "mid",
  // so no angle is lost or covered twice.
  EXPECT_NEAR(runs[0]->startAngle, sectorOf(p, small)->startAngle, 1e-6);
  EXPECT_NEAR(runs[0]->endAngle, middle->startAngle, 1e-6);
  EXPECT_NEAR(runs[1]->startAngle, middle->endAngle, 1e-6);
  EXPECT_NEAR(runs[1]->endAngle, sectorOf(p, small)->endAngle, 1e-6);
  // The root, "big", "small", "mid" and the two runs.
  EXPECT_EQ(p.sectors.size(), 6u);
  // Runs wide enough carry their count; none is shortened.
  for (const PictureText &label : p.labels) {
    const PictureSector &s = p.sectors[label.sector];
    if (s.node < 0) {
      EXPECT_EQ(label.text, s.tooltip.name);
    }
  }

  options.allSectors = true;
  const Picture every = buildPicture(tree, options);
  EXPECT_EQ(every.sectors.size(), tree.hierarchy.nodes.size());
  EXPECT_EQ(every.mergedRuns, 0);
}

// A folder tree like a small source checkout: a few thousand files of spread-out sizes under
// folders of a few levels, with names of every length.
void makeFolderTree(const std::filesystem::path &root, int files) {
  // The fixed seed repeats the same engine sequence on each run. The standard leaves the
  // distribution's algorithm open, so file sizes may differ between standard libraries; the tests
  // therefore check bounds, not exact figures.
  std::mt19937 random(7);
  const std::vector<std::string> words = {
      "src",    "lib",     "include",  "tests",       "docs",      "core", "io",
      "render", "network", "platform", "third_party", "utilities", "x",    "experimental-features",
      "build"};
  std::vector<std::filesystem::path> folders = {root};
  for (int f = 0; f < 150; ++f) {
    // This reference points into `folders`, and the push_back below may move the elements, so it
    // must not be used after that call.
    const auto &parent = folders[random() % folders.size()];
    // Parents more than five levels below the root are passed over, so folders reach six levels at
    // most and there may be fewer than 150.
    if (std::distance(root.begin(), root.end()) + 5 < std::distance(parent.begin(), parent.end()))
      continue;
    folders.push_back(parent / (words[random() % words.size()] + std::to_string(f)));
    std::filesystem::create_directories(folders.back());
  }
  // The median size is e^7, about 1100 bytes, with a long tail that the cap at 1 MiB cuts off.
  std::lognormal_distribution<double> size(7.0, 2.0);
  for (int i = 0; i < files; ++i) {
    const auto &folder = folders[random() % folders.size()];
    std::ofstream(folder / (words[random() % words.size()] + "_" + std::to_string(i) + ".c"))
        << std::string(std::min<std::size_t>(static_cast<std::size_t>(size(random)), 1 << 20), 'x');
  }
}

// The scan of a folder tree that makeFolderTree made with `files` files, in byte counts, so that
// the picture is the same on every file system.
void scanFolderTree(int files, Hierarchy &h) {
  ScratchFolder scratch;
  makeFolderTree(std::filesystem::path(scratch.path()) / "tree", files);
  DirectoryScanStats stats;
  std::string error;
  DirectoryScanOptions scan;
  scan.apparentSize = true;
  ASSERT_TRUE(readDirectory((std::filesystem::path(scratch.path()) / "tree").string(), "tree", scan,
                            h, stats, nullptr, error))
      << error;
}

TEST(PictureBuilder, NearlyEverySectorWithRoomOnAFolderScanCarriesALabel) {
  Hierarchy h;
  // An assertion that fails in the helper returns only from the helper; this wrapper ends the test
  // too, before it works on an empty tree.
  ASSERT_NO_FATAL_FAILURE(scanFolderTree(3000, h));
  ASSERT_GT(h.size(), 3000);
  LaidOutTree tree;
  layOutReal(std::move(h), tree);
  PictureOptions options;
  options.unit = SizeUnit::Bytes;
  const Picture p = buildPicture(tree, options);
  std::vector<char> labelled(p.sectors.size(), 0);
  for (const PictureText &label : p.labels)
    labelled[label.sector] = 1;
  int roomy = 0, carrying = 0;
  for (std::size_t k = 0; k < p.sectors.size(); ++k) {
    const PictureSector &s = p.sectors[k];
    // Leaves out the root, merged runs and short arcs. The arc is the angle in radians times the
    // outer radius: 0.1 at radius 300 is 30 px, too short to count.
    if (s.node <= 0 || (s.endAngle - s.startAngle) * s.outerRadius < 40)
      continue;
    ++roomy;
    carrying += labelled[k];
  }
  std::cout << "[ figures  ] " << p.sectors.size() << " sectors, " << p.labels.size() << " labels; "
            << carrying << " of " << roomy
            << " sectors with an arc of 40 px or more carry a label; " << p.levelsDrawn << " of "
            << p.levelsInTree << " levels\n";
  // Guards the ratio below, which would hold trivially with no roomy sectors at all.
  ASSERT_GT(roomy, 30);
  EXPECT_GE(carrying, 0.95 * roomy);
}

TEST(PictureBuilder, FreeingTheGraphDrawsTheSamePicture) {
  Hierarchy h;
  ASSERT_NO_FATAL_FAILURE(scanFolderTree(2000, h));
  LaidOutTree kept, freed;
  // The copy has to come first, as the next call moves `h` away. Both layouts start from the same
  // hierarchy, which lets the sectors be compared with exact equality.
  layOutReal(h, kept);
  layOutReal(std::move(h), freed);
  PictureOptions options;
  options.unit = SizeUnit::Bytes;
  const Picture expected = buildPicture(kept, options);
  const Picture p = buildPictureFreeingGraph(freed, options);

  // Only the graph goes; the hierarchy and its subtree sizes must survive the call.
  EXPECT_EQ(freed.graph, nullptr);
  EXPECT_FALSE(freed.isLaidOut());
  EXPECT_EQ(freed.hierarchy.size(), kept.hierarchy.size());
  EXPECT_EQ(freed.subtreeSizes, kept.subtreeSizes);
  ASSERT_EQ(p.sectors.size(), expected.sectors.size());
  for (std::size_t k = 0; k < p.sectors.size(); ++k) {
    const PictureSector &a = p.sectors[k], &b = expected.sectors[k];
    EXPECT_TRUE(a.node == b.node && a.depth == b.depth && a.startAngle == b.startAngle &&
                a.endAngle == b.endAngle && a.innerRadius == b.innerRadius &&
                a.outerRadius == b.outerRadius && a.fill == b.fill &&
                a.tooltip.name == b.tooltip.name && a.tooltip.size == b.tooltip.size)
        << "sector " << k;
  }
  // Labels come out the same, among them ones on four-point label paths, whose form the picture
  // takes from the spans once the graph has gone.
  int radial = 0;
  ASSERT_EQ(p.labels.size(), expected.labels.size());
  for (std::size_t k = 0; k < p.labels.size(); ++k) {
    const PictureText &a = p.labels[k], &b = expected.labels[k];
    EXPECT_TRUE(a.text == b.text && a.x == b.x && a.y == b.y && a.rotation == b.rotation &&
                a.fontSize == b.fontSize && a.sector == b.sector)
        << b.text;
    // A merged run has no graph node, so its negative index must be ruled out before `nodeOf` is
    // read. The paths come from `kept`, whose graph still exists.
    const int node = expected.sectors[b.sector].node;
    radial += node >= 0 && kept.labelPaths->nodeValue(kept.nodeOf[node]).size() == 4;
  }
  // Both bounds together make sure that labels on four-point paths and other labels were compared.
  EXPECT_GT(radial, 0);
  EXPECT_LT(radial, static_cast<int>(p.labels.size()));
}

} // namespace
