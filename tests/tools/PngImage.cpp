// PNG reading through libpng's simplified interface.
#include "PngImage.h"

#include <png.h>

namespace sunburst_test {

bool PngImage::read(const std::string &path, std::string &error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return false;
  }
  // Asking for RGB makes libpng convert whatever the file stores to three 8-bit channels. It must
  // be set before PNG_IMAGE_SIZE, which works out the buffer's size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  // The members change only after a complete read, so a failed one leaves the earlier picture as
  // it was.
  width = image.width;
  height = image.height;
  pixels = std::move(buffer);
  return true;
}

} // namespace sunburst_test
