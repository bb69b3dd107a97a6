// Test helper: small hierarchies laid out through the real plug-in module, and the text of
// files the writers produce.
#pragma once

#include "layout/LayoutDriver.h"
#include "tree/Hierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace sunburst_test {

/// root -> A (A1 size 1, A2 size 1), B (size 2): A and B each get half of the turn,
/// A counter-clockwise from the bottom over the right-hand side, B over the left-hand side;
/// A1 covers the bottom-right quarter, A2 the top-right one.
inline sunburst_cli::Hierarchy twoBranchTree(const std::string &longNameForB = "B") {
  sunburst_cli::Hierarchy h;
  const int root = h.addNode("root", -1);
  const int a = h.addNode("A", root);
  h.addNode("A1", a, 1);
  h.addNode("A2", a, 1);
  h.addNode(longNameForB, root, 2);
  return h;
}

/// Lays `h` out with "Real surface" off (every ring 10 thick, 1 apart); fails the test when
/// the layout fails.
inline void layOutFlat(sunburst_cli::Hierarchy h, sunburst_cli::LaidOutTree &out) {
  sunburst_cli::LayoutOptions options;
  options.realSurface = false;
#ifdef SUNBURST_MODULE_PATH
  options.pluginPath = SUNBURST_MODULE_PATH;
#endif
  std::string error;
  ASSERT_TRUE(sunburst_cli::layOut(std::move(h), options, out, error)) << error;
}

/// A fresh scratch folder, removed by the destructor.
struct ScratchFolder {
  ScratchFolder() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have a '/' in their names.
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '-');
    path = std::filesystem::temp_directory_path() /
           ("sunburst-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path); }
  std::string file(const std::string &name) const { return (path / name).string(); }
  std::filesystem::path path;
};

/// The whole content of a file; empty when it cannot be read.
inline std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace sunburst_test
