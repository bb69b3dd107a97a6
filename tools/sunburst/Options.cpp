// Command-line parsing with CLI11. CLI11's own messages are kept, but always on one line and
// with the command's prefix.
#include "Options.h"

#include "write/PrintableText.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <limits>
#include <ostream>

namespace sunburst_cli {

namespace {

// Trailing line breaks are dropped first, so that they do not turn into trailing blanks; those
// left inside then become blanks one for one. "a\r\nb\n" thus gives "a  b", with two blanks, and a
// text made only of line breaks gives an empty string.
std::string singleLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  for (char &c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
  return text;
}

// Reads "W" or "WxH" (pixels) into width and height; false for anything else or a side outside
// [MIN_SIDE, MAX_SIDE].
constexpr int MIN_SIDE = 32, MAX_SIDE = 16384;
// The text is cut at the first x or X and both parts must pass the same test: "800x600" gives 800
// by 600, while "800x600x2" fails because its second part, "600x2", is not all digits. Width may
// already be stored when the height turns out wrong, so the results count only after true.
bool parseSize(const std::string &text, int &width, int &height) {
  const std::size_t x = text.find_first_of("xX");
  const auto side = [](const std::string &digits, int &value) {
    // Six digits at most keeps the number within int, so std::stoi cannot throw for it; the digit
    // test has already ruled out signs, blanks and an empty side, as in "800x".
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stoi(digits);
    return value >= MIN_SIDE && value <= MAX_SIDE;
  };
  // A single number is parsed into both sides and gives a square picture.
  if (x == std::string::npos)
    return side(text, width) && side(text, height);
  return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

// Reads a whole decimal number (no sign, hexadecimal, "inf" or "nan") within [low, high].
bool parseNumberIn(const std::string &text, double low, double high, double &value) {
  // std::from_chars would accept "inf" and "nan" by itself, so letters other than e and E are
  // turned away beforehand. Signs must pass this filter for exponents such as "1e-3"; a leading
  // plus is then refused by from_chars and a negative number by the range, where low is 0.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos)
    return false;
  double parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The end pointer catches a number followed by leftovers: "12e" parses as 12 and stops before
  // the e. The range test is written as a negation so that a value that compares false with
  // everything is refused too. The caller's value is untouched on failure.
  if (ec != std::errc() || end != text.data() + text.size() || !(parsed >= low && parsed <= high))
    return false;
  value = parsed;
  return true;
}

// Reads a whole number within [low, high].
bool parseWholeIn(const std::string &text, long long low, long long high, int &value) {
  // Parsing in long long lets a number just past int, such as 2147483648, be read correctly and
  // then refused by the range; one too large even for long long is refused through ec.
  long long parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || parsed < low ||
      parsed > high)
    return false;
  // Nothing is lost in this cast as long as the caller's bounds lie within int, which a new caller
  // has to keep to.
  value = static_cast<int>(parsed);
  return true;
}

// The message may quote what the user typed, so it goes through printable() before it reaches the
// terminal. Callers return the result directly, which ends the parsing with EXIT_USAGE.
ParseOutcome usageError(std::ostream &err, const std::string &message) {
  err << "sunburst: " << printable(message) << " (see --help)" << std::endl;
  return {false, EXIT_USAGE};
}

} // namespace

// Works in three steps: register the options, let CLI11 parse, then check and convert the texts it
// left in local strings. Many options are bound straight to fields of `options`, so these may be
// partly filled when the outcome is false. A false outcome does not imply an error: help and
// version return it with EXIT_OK.
ParseOutcome parseCommandLine(int argc, const char *const *argv, CommandOptions &options,
                              std::ostream &out, std::ostream &err) {
  CLI::App app("Draws a hierarchy as a sunburst picture (SVG, PNG, PDF or an HTML page) and\n"
               "optionally a table of the layout (TSV). INPUT is a JSON hierarchy, a CSV or TSV\n"
               "table, a path list (du, find), folded stacks or a folder; without INPUT an\n"
               "embedded example tree is drawn.",
               "sunburst");
  app.footer(
      "Outputs: '-' writes to standard output. A regular file is written to a temporary beside it "
      "and renamed onto it only when every output is complete, keeping its permissions; a "
      "symbolic link is followed, a device or FIFO is written in place. No output may be the "
      "input or another output. An interrupt (SIGINT, SIGTERM, SIGHUP, SIGPIPE) removes the "
      "temporaries; "
      "after SIGKILL nothing can be done and a temporary may remain beside its output.");
  app.add_option("INPUT", options.input,
                 "JSON, CSV or TSV file, path list, folded stacks or folder; '-' reads standard "
                 "input")
      ->type_name("PATH");
  // The group set here applies to options added from now on, until the next such call. Moving an
  // option's registration therefore also moves it to another heading of the help.
  app.option_defaults()->group("Input and output");
  // CLI11 keeps references to these local variables and fills them during app.parse, so they have
  // to live in this scope, not in a nested block that ends earlier.
  std::string inputFormat = "auto";
  app.add_option("--input-format", inputFormat,
                 "Input kind: auto (looks at the input), json, csv, tsv, paths, folded or dir")
      ->type_name("KIND")
      ->capture_default_str();
  // Empty stands for "not given" and has no default shown, because the later steps treat a chosen
  // format differently from one derived from the output path.
  std::string format;
  app.add_option("--format", format,
                 "Output format: svg, png, pdf or html (default: from the output's extension, "
                 "else svg); an input kind here is taken as --input-format")
      ->type_name("FORMAT");
  std::string outputPath;
  app.add_option("-o,--output", outputPath,
                 "Picture to write (default: sunburst.svg, or sunburst.png etc. as --format "
                 "says); '-' writes standard output")
      ->type_name("FILE");
  app.add_option(
         "--dump", options.tsvPath,
         "Also write a TSV table: one row per node, its path and the six layout properties; '-' "
         "writes standard output")
      ->type_name("FILE");
  app.option_defaults()->group("Layout");
  // The two surface flags write the same field through callbacks; with neither, it keeps the value
  // it came in with. Because they exclude each other, giving both is a parse error instead of a
  // matter of which came last.
  CLI::Option *realSurface = app.add_flag_callback(
      "--real-surface", [&options] { options.layout.realSurface = true; },
      "Give every ring the same area as the root's ring (default)");
  app.add_flag_callback(
         "--no-real-surface", [&options] { options.layout.realSurface = false; },
         "Give every ring the same thickness instead")
      ->excludes(realSurface);
  // The flag can only switch something on, so the negative is collected here and inverted into
  // options.leafSize at the end; --no-labels works the same way.
  bool noLeafSize = false;
  app.add_flag("--no-leaf-size", noLeafSize, "Count leaves instead of using their sizes");
  // IsMember refuses other words during the parse, which is why the conversion at the end can
  // ignore its result. A new mode has to be added both here and in parseInnerValues.
  std::string innerValues = "ignore";
  app.add_option("--inner-values", innerValues,
                 "Values on nodes with children: ignore them, or draw each as a last child "
                 "named \"(self)\"")
      ->check(CLI::IsMember({"ignore", "self"}))
      ->type_name("MODE")
      ->capture_default_str();
  app.add_flag("--sort", options.preparation.sort, "Sort siblings by size, largest first");
  // Taken as text, not as a number, so that the strict parsers above decide what is valid and the
  // message can quote the input. The option pointer is kept to tell an absent option from one
  // given an empty value.
  std::string maxDepth;
  CLI::Option *maxDepthOption =
      app.add_option("--max-depth", maxDepth,
                     "Cut the tree below depth N (root 0); cut nodes keep their subtree's size")
          ->type_name("N");
  std::string minAngle;
  CLI::Option *minAngleOption =
      app.add_option("--min-angle", minAngle,
                     "Merge siblings narrower than DEG degrees (0 to 360) into one \"N more\" node")
          ->type_name("DEG");
  // Kept apart from options.jsonFields.sizes, which is a list of fields to try; it replaces that
  // list only if it was given.
  std::string sizeField;
  app.option_defaults()->group("JSON input");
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
  // Names its group itself, since the default at this point is "JSON input".
  app.add_option("--plugin", options.layout.pluginPath, "SunBurst plug-in module to load")
      ->group("Layout")
      ->type_name("FILE");
  bool noLabels = false;
  app.option_defaults()->group("Picture");
  app.add_flag("--no-labels", noLabels, "Draw no labels in the picture");
  std::string size;
  app.add_option("--size", size, "Picture size in pixels, W or WxH (default 1000)")
      ->type_name("W[xH]");
  // An empty title is a valid choice here, meaning no title, so presence is asked from the option
  // and not from the string.
  std::string title;
  CLI::Option *titleOption = app.add_option("--title", title,
                                            "Title above the picture (default: the input's name; "
                                            "'' for none)")
                                 ->type_name("TEXT");
  app.add_flag("--dark", options.picture.dark, "Dark background, light text");
  std::string palette = "default";
  app.add_option("--palette", palette, "Colours: " + paletteNames())
      ->type_name("NAME")
      ->capture_default_str();
  std::string colourBy = "branch";
  app.add_option("--color-by", colourBy,
                 "Hue per branch (branch), or per name so equal names match across pictures "
                 "(name)")
      ->type_name("RULE")
      ->capture_default_str();
  app.add_flag("--all-sectors", options.picture.allSectors,
               "Draw every sector, also those thinner than half a pixel (bigger files)");
  app.option_defaults()->group("Tables and path lists");
  app.add_option("--id-column", options.columns.id, "Table column of the ids (default: guessed)")
      ->type_name("NAME");
  app.add_option("--parent-column", options.columns.parent,
                 "Table column of the parents' ids (default: guessed)")
      ->type_name("NAME");
  app.add_option("--value-column", options.columns.value,
                 "Table column of the values (default: guessed; none: every row counts 1)")
      ->type_name("NAME");
  app.add_option("--name-column", options.columns.name,
                 "Table column of the names (default: guessed; none: the ids)")
      ->type_name("NAME");
  app.add_option("--path-column", options.columns.path,
                 "Table column of the paths, for tables of path and value rows")
      ->type_name("NAME");
  std::string folderSizes = "auto";
  app.add_option("--folder-sizes", folderSizes,
                 "In a path list, what a folder's line gives: its subtree's total (as du "
                 "writes), its own size (as find writes), or auto")
      ->check(CLI::IsMember({"auto", "total", "own"}))
      ->type_name("KIND")
      ->capture_default_str();
  app.option_defaults()->group("Folder scans");
  app.add_flag("--apparent-size", options.scan.apparentSize,
               "Folder scans count bytes in files, not the disk space they take");
  app.add_flag("-x,--one-file-system", options.scan.oneFileSystem,
               "Folder scans skip folders on other file systems");
  // TakeAll gathers the patterns of every --exclude on the command line into the list.
  app.add_option("--exclude", options.scan.excludes,
                 "Folder scans leave out entries whose name or path matches this shell pattern "
                 "(repeatable)")
      ->type_name("PATTERN")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.option_defaults()->group("What to show and say");
  app.add_option("--root", options.rootPath,
                 "Draw only the sub-tree at this path of names (a/b/c; a;b;c in folded stacks)")
      ->type_name("PATH");
  std::string top;
  CLI::Option *topOption =
      app.add_option("--top", top,
                     "Print the N largest nodes as an indented table on standard output (and "
                     "write a picture only when -o, --format or --dump asks)")
          ->type_name("N");
  app.add_flag("-v,--verbose", options.verbose, "Say how the input was read");
  app.set_version_flag("--version", std::string("sunburst ") + SUNBURST_VERSION,
                       "Print the version and exit");
  app.add_flag("--timings", options.timings,
               "Report the time spent reading, preparing, laying out and writing");

  // CLI11 reports help and version requests by throwing, and their types derive from ParseError.
  // The general handler must stay last, or --help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    out << app.help();
    return {false, EXIT_OK};
  } catch (const CLI::CallForVersion &) {
    out << "sunburst " << SUNBURST_VERSION << std::endl;
    return {false, EXIT_OK};
  } catch (const CLI::CallForAllHelp &) {
    out << app.help("", CLI::AppFormatMode::All);
    return {false, EXIT_OK};
  } catch (const CLI::ParseError &e) {
    return usageError(err, singleLine(e.what()));
  }
  // Testing count() means that an explicitly empty value is still parsed and refused. Without the
  // option maxDepth stays as it was, which matters below, where a value of 0 or more switches
  // fitDepth off.
  if (maxDepthOption->count() > 0 &&
      !parseWholeIn(maxDepth, 0, std::numeric_limits<int>::max(), options.preparation.maxDepth))
    return usageError(err, "--max-depth wants a whole number from 0 to " +
                               std::to_string(std::numeric_limits<int>::max()) + ", not '" +
                               maxDepth + "'");
  if (minAngleOption->count() > 0 && !parseNumberIn(minAngle, 0, 360, options.preparation.minAngle))
    return usageError(err, "--min-angle wants a number of degrees from 0 to 360, not '" + minAngle +
                               "'");
  // Starts at 1, unlike --max-depth, where 0 is meaningful and keeps just the root.
  if (topOption->count() > 0 && !parseWholeIn(top, 1, std::numeric_limits<int>::max(), options.top))
    return usageError(err, "--top wants a whole number from 1 to " +
                               std::to_string(std::numeric_limits<int>::max()) + ", not '" + top +
                               "'");
  if (!parseInputFormat(inputFormat, options.inputFormat))
    return usageError(err, "unknown input format '" + inputFormat + "'");
  // --format names the output; an input kind there is what it named before.
  const bool formatGiven = !format.empty();
  // Auto doubles as the mark that --format brought no input kind; outputFormatGiven below relies
  // on this.
  InputFormat legacyInput = InputFormat::Auto;
  // Output names are tried first and input kinds only after them. With "--format csv" the first
  // parse fails, the second gives the csv kind, and the output format counts as not given.
  if (formatGiven && !parseOutputFormat(format, options.outputFormat)) {
    if (!parseInputFormat(format, legacyInput))
      return usageError(err, "unknown format '" + format +
                                 "'; output formats are svg, png, "
                                 "pdf and html");
    // Naming the same kind twice is accepted; "--format csv --input-format json" is refused. This
    // needs --input-format converted already, so that step has to come first.
    if (options.inputFormat != InputFormat::Auto && options.inputFormat != legacyInput)
      return usageError(err, "--format " + format + " and --input-format " + inputFormat +
                                 " name different input kinds");
    options.inputFormat = legacyInput;
  }
  const bool outputFormatGiven = formatGiven && legacyInput == InputFormat::Auto;
  // An explicit format wins over the path: "-o chart.png" alone takes its format from the path,
  // while "-o chart.png --format svg" stays svg. Asking count() lets an empty path be reported
  // instead of falling back to the default name.
  if (app.count("--output") > 0) {
    if (outputPath.empty())
      return usageError(err, "the output path may not be empty");
    options.outputPath = outputPath;
    if (!outputFormatGiven)
      options.outputFormat = outputFormatOf(outputPath);
  } else {
    // The default name follows the format, so "--format png" without -o gives sunburst.png. The
    // format must be settled before this line.
    options.outputPath = std::string("sunburst.") + outputFormatName(options.outputFormat);
  }
  if (!size.empty() && !parseSize(size, options.picture.width, options.picture.height))
    return usageError(err, "--size wants W or WxH in pixels from " + std::to_string(MIN_SIDE) +
                               " to " + std::to_string(MAX_SIDE) + ", not '" + size + "'");
  if (titleOption->count() > 0)
    options.picture.title = title;
  // The lookup gives a null pointer for an unknown name, and the return below keeps that from
  // reaching the drawing stage as a successful parse.
  options.picture.palette = findPalette(palette);
  if (options.picture.palette == nullptr)
    return usageError(err, "unknown palette '" + palette + "'; palettes are " + paletteNames());
  if (!parseColourBy(colourBy, options.picture.colourBy))
    return usageError(err, "unknown --color-by rule '" + colourBy + "'; rules are branch and name");
  // A depth the user chose is drawn whole.
  if (options.preparation.maxDepth >= 0)
    options.picture.fitDepth = false;
  // The whole list is replaced, so a field named by the user has no fallback to the default ones.
  if (!sizeField.empty())
    options.jsonFields.sizes = {sizeField};
  // An empty sizeField alone is normal, as it also means that --json-size is absent; it is an
  // error only if the option was given.
  if (options.jsonFields.name.empty() || options.jsonFields.children.empty() ||
      (app.count("--json-size") > 0 && sizeField.empty())) {
    err << "sunburst: JSON field names may not be empty" << std::endl;
    return {false, EXIT_USAGE};
  }
  options.leafSize = !noLeafSize;
  parseInnerValues(innerValues, options.innerValues); // the value set was checked above
  parseFolderSizes(folderSizes, options.folderSizes); // so was this one
  // An input kind passed through --format does not count as asking for a picture: "--top 10
  // --format csv" leaves this false, "--top 10 --format svg" makes it true.
  options.outputChosen = app.count("--output") > 0 || app.count("--dump") > 0 || outputFormatGiven;
  options.picture.labels = !noLabels;
  // The one return whose first member is true, reached after every check has passed.
  return {true, EXIT_OK};
}

} // namespace sunburst_cli
