// Writes the interactive page: one self-contained HTML file with the tree in its compact form,
// the settings and colours of the still pictures, and the script that draws and zooms it.
#pragma once

#include "picture/PictureBuilder.h"

#include <string>

namespace sunburst_cli {

struct LaidOutTree;
class OutputFile;

// The page's HTML for `tree`. The options give the title, theme, colours, size unit and the
// label and ring limits; the page sizes itself to the browser window, so width and height
// are not used.
// Precondition: `tree` was filled by a successful layOut.
std::string pageHtml(const LaidOutTree &tree, const PictureOptions &options);

// Writes pageHtml(tree, options) into `file` (opened, and committed by its output set, which
// reports write errors). False with a one-line reason when `tree` was not laid out.
bool writePage(const LaidOutTree &tree, const PictureOptions &options, OutputFile &file,
               std::string &error);

} // namespace sunburst_cli
