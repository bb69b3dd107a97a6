// Command-line parsing with CLI11. CLI11's own messages are kept, but always on one line and
// with the command's prefix.
#include "Options.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace sunburst_cli {

namespace {

std::string singleLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  for (char &c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
  return text;
}

} // namespace

ParseOutcome parseCommandLine(int argc, const char *const *argv, CommandOptions &options,
                              std::ostream &out, std::ostream &err) {
  CLI::App app("Draws a hierarchy as a sunburst picture (SVG) and optionally a table of the\n"
               "layout (TSV). INPUT is a JSON hierarchy, a folder, or a folded-stacks or path\n"
               "list file; without INPUT an embedded example tree is drawn.",
               "sunburst");
  app.add_option("INPUT", options.input,
                 "JSON file, folder, folded stacks or path list; '-' reads standard input")
      ->type_name("PATH");
  std::string format = "auto";
  app.add_option("--format", format, "Input kind; auto looks at the input")
      ->check(CLI::IsMember({"auto", "json", "folded", "paths", "dir"}))
      ->type_name("KIND")
      ->capture_default_str();
  app.add_option("-o,--output", options.svgPath, "SVG picture to write")
      ->type_name("FILE")
      ->capture_default_str();
  app.add_option("--dump", options.tsvPath,
                 "Also write a TSV table: one row per node, its path and the six layout properties")
      ->type_name("FILE");
  CLI::Option *realSurface = app.add_flag_callback(
      "--real-surface", [&options] { options.layout.realSurface = true; },
      "Give every ring the same area as the root's ring (default)");
  app.add_flag_callback(
         "--no-real-surface", [&options] { options.layout.realSurface = false; },
         "Give every ring the same thickness instead")
      ->excludes(realSurface);
  bool noLeafSize = false;
  app.add_flag("--no-leaf-size", noLeafSize, "Count leaves instead of using their sizes");
  std::string innerValues = "ignore";
  app.add_option("--inner-values", innerValues,
                 "Values on nodes with children: ignore them, or draw each as a last child "
                 "named \"(self)\"")
      ->check(CLI::IsMember({"ignore", "self"}))
      ->type_name("MODE")
      ->capture_default_str();
  app.add_flag("--sort", options.preparation.sort, "Sort siblings by size, largest first");
  app.add_option("--max-depth", options.preparation.maxDepth,
                 "Cut the tree below depth N (root 0); cut nodes keep their subtree's size")
      ->check(CLI::NonNegativeNumber)
      ->type_name("N");
  app.add_option("--min-angle", options.preparation.minAngle,
                 "Merge siblings narrower than DEG degrees into one \"N more\" node")
      ->check(CLI::Range(0.0, 360.0))
      ->type_name("DEG");
  std::string sizeField;
  app.add_option("--json-name", options.jsonFields.name, "JSON field holding a node's name")
      ->type_name("FIELD")
      ->capture_default_str();
  app.add_option("--json-children", options.jsonFields.children,
                 "JSON field holding a node's children")
      ->type_name("FIELD")
      ->capture_default_str();
  app.add_option("--json-size", sizeField,
                 "JSON field holding a leaf's size (default: value, else size)")
      ->type_name("FIELD");
  app.add_option("--plugin", options.layout.pluginPath, "SunBurst plug-in module to load")
      ->type_name("FILE");
  bool noLabels = false;
  app.add_flag("--no-labels", noLabels, "Draw no labels in the picture");
  app.add_flag("--timings", options.timings,
               "Report the time spent reading, laying out and writing");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    out << app.help();
    return {false, kExitOk};
  } catch (const CLI::CallForAllHelp &) {
    out << app.help("", CLI::AppFormatMode::All);
    return {false, kExitOk};
  } catch (const CLI::ParseError &e) {
    err << "sunburst: " << singleLine(e.what()) << " (see --help)" << std::endl;
    return {false, kExitUsage};
  }
  if (!parseInputFormat(format, options.format)) {
    err << "sunburst: unknown input format '" << format << "' (see --help)" << std::endl;
    return {false, kExitUsage};
  }
  if (!sizeField.empty())
    options.jsonFields.sizes = {sizeField};
  if (options.jsonFields.name.empty() || options.jsonFields.children.empty()) {
    err << "sunburst: JSON field names may not be empty" << std::endl;
    return {false, kExitUsage};
  }
  if (options.svgPath.empty()) {
    err << "sunburst: the SVG output path may not be empty" << std::endl;
    return {false, kExitUsage};
  }
  options.leafSize = !noLeafSize;
  parseInnerValues(innerValues, options.innerValues); // the value set was checked above
  options.svg.labels = !noLabels;
  return {true, kExitOk};
}

} // namespace sunburst_cli
