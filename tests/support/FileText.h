// A test helper shared by the test folders: the whole content of a file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace sunburst_test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

} // namespace sunburst_test
