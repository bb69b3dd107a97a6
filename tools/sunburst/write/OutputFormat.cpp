// Output format names and extensions.
#include "write/OutputFormat.h"

#include <algorithm>
#include <cctype>

namespace sunburst_cli {

namespace {

// Matches text to formats by comparing it, in lower case, with the names outputFormatName returns,
// so an option and a path's extension share one spelling of each format.
std::string lowerCase(std::string text) {
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

} // namespace

bool parseOutputFormat(const std::string &text, OutputFormat &format) {
  const std::string name = lowerCase(text);
  // A format missing from this list never parses, even if outputFormatName knows it.
  for (OutputFormat f :
       {OutputFormat::Svg, OutputFormat::Png, OutputFormat::Pdf, OutputFormat::Html}) {
    if (name == outputFormatName(f)) {
      format = f;
      return true;
    }
  }
  return false;
}

const char *outputFormatName(OutputFormat format) {
  switch (format) {
  case OutputFormat::Png:
    return "png";
  case OutputFormat::Pdf:
    return "pdf";
  case OutputFormat::Html:
    return "html";
  case OutputFormat::Svg:
    break;
  }
  return "svg";
}

OutputFormat outputFormatOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: in "out.d/chart" the dot is at 3, the slash
  // at 5, giving SVG.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return OutputFormat::Svg;
  const std::string extension = lowerCase(path.substr(dot + 1));
  OutputFormat format = OutputFormat::Svg;
  // Accepted only as an extension; parseOutputFormat rejects "htm".
  if (extension == "htm")
    return OutputFormat::Html;
  return parseOutputFormat(extension, format) ? format : OutputFormat::Svg;
}

} // namespace sunburst_cli
