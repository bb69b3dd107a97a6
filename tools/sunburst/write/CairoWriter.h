// Writes a picture as PNG or PDF through the drawing module (write/CairoDrawing.h), loaded the
// first time it is needed: the same sectors, separators and texts as the SVG, drawn at the
// picture's size (a PDF page measures that many CSS pixels, 96 to the inch).
#pragma once

#include "picture/Picture.h"

#include <string>

namespace sunburst_cli {

class OutputFile;

// Loads the drawing module unless it is loaded already, from the folders the command's run path
// names (where the host library is); false with a one-line reason naming the module when it
// cannot be loaded or lacks its entry point.
bool loadCairoDrawing(std::string &error);

// Writes `picture` into `file` as a PNG image of its width and height in pixels; false with a
// one-line reason when the module cannot be loaded or cairo cannot draw it (write errors are
// reported by the output set).
bool writePng(const Picture &picture, OutputFile &file, std::string &error);

// Writes `picture` into `file` as a one-page PDF; false with a one-line reason as writePng.
bool writePdf(const Picture &picture, OutputFile &file, std::string &error);

} // namespace sunburst_cli
