// Writes a picture as SVG: one path per sector (arcs, not polygons) with its tooltip as a
// title, and every label as plain text turned into place by a transform, which browsers and
// librsvg alike draw. The document has width and height in pixels.
#pragma once

#include "picture/Picture.h"

#include <string>

namespace kel {
class ThreadTeam;
} // namespace kel

namespace sunburst_cli {

// How numbers are written.
struct SvgOptions {
  // Decimals written for every coordinate, in pixels.
  int decimals = 2;
};

class OutputFile;

// Writes `picture` into `file`, an open output of an OutputSet (whose commit reports write
// errors). The sectors are formatted on `team` when one is given, started ahead with
// formattingThreads() threads (write/OrderedBlocks.h), else on a team started here.
void writeSvg(const Picture &picture, const SvgOptions &options, OutputFile &file,
              kel::ThreadTeam *team = nullptr);

// The SVG document of `picture`.
std::string svgDocument(const Picture &picture, const SvgOptions &options);

} // namespace sunburst_cli
