// The picture formats the command writes, and how a file name chooses one.
#pragma once

#include <string>

namespace sunburst_cli {

// The output formats: the picture as SVG, PNG or PDF, or the interactive page.
enum class OutputFormat { Svg, Png, Pdf, Html };

// Parses "svg", "png", "pdf" or "html" (any letter case); false for any other text.
bool parseOutputFormat(const std::string &text, OutputFormat &format);
// The option text of a format ("svg", ...); also the file extension it goes with.
const char *outputFormatName(OutputFormat format);
// The format that `path`'s extension names (".png", ".PDF", ".htm" or ".html", ...); SVG for
// any other extension, for none and for "-".
OutputFormat outputFormatOf(const std::string &path);

} // namespace sunburst_cli
