// Test helper: small hierarchies laid out through the real plug-in module, and the text of
// files the writers produce.
#pragma once

#include "layout/LayoutDriver.h"
#include "tree/Hierarchy.h"

#include "support/FileText.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace sunburst_test {

using sunburst_test::fileText;
using sunburst_test::ScratchFolder;

// root -> A (A1 size 1, A2 size 1), B (size 2): A and B each get half of the turn,
// A counter-clockwise from the bottom over the right-hand side, B over the left-hand side;
// A1 covers the bottom-right quarter, A2 the top-right one.
inline sunburst_cli::Hierarchy twoBranchTree(const std::string &longNameForB = "B") {
  sunburst_cli::Hierarchy h;
  const int root = h.addNode("root", -1);
  const int a = h.addNode("A", root);
  h.addNode("A1", a, 1);
  h.addNode("A2", a, 1);
  h.addNode(longNameForB, root, 2);
  return h;
}

// Lays `h` out with "Real surface" off (every ring 10 thick, 1 apart); fails the test when
// the layout fails.
inline void layOutFlat(sunburst_cli::Hierarchy h, sunburst_cli::LaidOutTree &out) {
  sunburst_cli::LayoutOptions options;
  options.realSurface = false;
#ifdef SUNBURST_MODULE_PATH
  options.pluginPath = SUNBURST_MODULE_PATH;
#endif
  std::string error;
  ASSERT_TRUE(sunburst_cli::layOut(std::move(h), options, out, error)) << error;
}

} // namespace sunburst_test
