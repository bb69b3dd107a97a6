// The entry point of the drawing module, the shared library that draws pictures as PNG or PDF
// through cairo. The command loads it only when one of those formats is asked for, so that the
// other formats never pay for loading cairo and the libraries it needs.
#pragma once

#include "picture/Picture.h"

#include <cstddef>
#include <string>

namespace sunburst_cli {

// The file the module is built and installed as, beside the host library.
inline constexpr const char *CAIRO_DRAWING_MODULE = "libsunburst-cairo.so";

// The name the module's entry point is exported under (a DrawPicture).
inline constexpr const char *DRAW_PICTURE_ENTRY = "sunburst_draw_picture";

// What the module draws a picture as.
enum class DrawnFormat { Png, Pdf };

// Takes the drawn bytes, one piece after the other, in order.
using ByteSink = void (*)(void *sink, const char *data, std::size_t length);

// Draws `picture` as `format` into `write(sink, ...)`: a PNG image of the picture's width and
// height in pixels, or a one-page PDF measuring that many CSS pixels (96 to the inch); false
// with a one-line reason naming `shownName` when cairo cannot draw it.
using DrawPicture = bool (*)(const Picture &picture, DrawnFormat format, ByteSink write, void *sink,
                             const std::string &shownName, std::string &error);

} // namespace sunburst_cli
