// Test helper: reads a PNG file into 8-bit RGB pixels, for the tests that look at rendered
// pictures.
#pragma once

#include <string>
#include <vector>

namespace sunburst_test {

// An RGB image, rows top to bottom, three bytes per pixel.
struct PngImage {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;

  // Reads `path`; false with a reason in `error` when it is no readable PNG.
  bool read(const std::string &path, std::string &error);
  // Red, green and blue at column x, row y. Precondition: inside the image.
  const unsigned char *at(unsigned x, unsigned y) const { return &pixels[(y * width + x) * 3]; }
};

} // namespace sunburst_test
