// Tests of the text view: the largest nodes, ancestors always with them, aligned columns.
#include "write/TopTable.h"

#include <gtest/gtest.h>

using namespace sunburst_cli;

namespace {

// root
// +- small  1
// +- docs
// |  +- guide  3000
// |  +- faq\n  10      (a name with a line break)
// +- big   5000
Hierarchy fixture() {
  Hierarchy t;
  const int root = t.addNode("root", -1);
  t.addNode("small", root, 1);
  const int docs = t.addNode("docs", root);
  t.addNode("guide", docs, 3000);
  t.addNode("faq\n", docs, 10);
  t.addNode("big", root, 5000);
  return t;
}

} // namespace

TEST(TopTable, LargestNodesIndentedUnderTheirParentsLargestFirst) {
  EXPECT_EQ(topTable(fixture(), 4, SizeUnit::Bytes), "7.8 KiB   100%  root\n"
                                                     "4.9 KiB  62.4%    big\n"
                                                     "2.9 KiB  37.6%    docs\n"
                                                     "2.9 KiB  37.4%      guide\n");
  // Every node; the shares column is as wide as its widest entry.
  EXPECT_EQ(topTable(fixture(), 100, SizeUnit::Plain), "8,011     100%  root\n"
                                                       "5,000    62.4%    big\n"
                                                       "3,010    37.6%    docs\n"
                                                       "3,000    37.4%      guide\n"
                                                       "   10   0.125%      faq\\n\n"
                                                       "    1  0.0125%    small\n");
  EXPECT_EQ(topTable(fixture(), 1, SizeUnit::Plain), "8,011  100%  root\n");
  EXPECT_EQ(topTable(Hierarchy{}, 3, SizeUnit::Plain), "");
}
