// The sunburst command: reads a hierarchy (JSON, a folder, folded stacks or a path list, or the
// embedded default), prepares it, lays it out with the SunBurst plug-in and writes the picture
// and optionally the table. Every failure is one line on standard error and a non-zero exit.
#include "FreePages.h"
#include "HeapReuse.h"
#include "Options.h"
#include "WorkerThreads.h"
#include "host/ThreadTeam.h"
#include "layout/LayoutDriver.h"
#include "picture/PictureBuilder.h"
#include "prepare/TreePreparation.h"
#include "read/DefaultHierarchy.h"
#include "read/DirectoryReader.h"
#include "read/FoldedReader.h"
#include "read/InputFile.h"
#include "read/JsonReader.h"
#include "read/TableReader.h"
#include "tree/InnerValues.h"
#include "tree/SubTree.h"
#include "write/CairoWriter.h"
#include "write/OrderedBlocks.h"
#include "write/OutputSet.h"
#include "write/PageWriter.h"
#include "write/PrintableText.h"
#include "write/SvgWriter.h"
#include "write/TopTable.h"
#include "write/TsvWriter.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

using namespace sunburst_cli;

namespace {

// Trees below this many nodes have the SVG's formatting threads started before their picture is
// built; larger ones build their picture on every core, which a team waiting meanwhile slowed
// by a tenth, and start the threads when the sectors come.
constexpr std::size_t SVG_TEAM_AHEAD_BELOW = std::size_t(1) << 16;

int fail(const std::string &message, int code = EXIT_BAD_INPUT) {
  std::cerr << "sunburst: " << printable(message) << std::endl;
  return code;
}

// Keeps a laid-out tree, never destroyed, until the process ends. The graph of a large input
// holds millions of separately allocated values; handing them back one by one just before
// exit takes most of a second for a million leaves, while the system reclaims the whole heap
// at once. The tree stays reachable, so leak checkers do not report it.
void keepUntilExit(LaidOutTree &tree) {
  static LaidOutTree *kept = nullptr;
  if (kept == nullptr)
    kept = new LaidOutTree(std::move(tree));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What reading the input found out besides the tree.
struct InputReport {
  DirectoryScanStats scan;
  std::string form;     // how the input was read, for --verbose
  char separator = '/'; // between the names of a path, as this input writes paths
  SizeUnit unit = SizeUnit::Plain;
};

// Reads a folder as `options` ask; false with a one-line reason.
bool scanFolder(const CommandOptions &options, const std::string &name, Hierarchy &tree,
                InputReport &report, std::string &error) {
  if (options.input == "-") {
    error = "standard input cannot be read as a folder";
    return false;
  }
  DirectoryScanOptions scan = options.scan;
  // A folder's own blocks are a value of an inner node: kept only when they are drawn.
  scan.folderSizes = options.innerValues == InnerValues::Self;
  std::FILE *progress = ::isatty(STDERR_FILENO) ? stderr : nullptr;
  if (!readDirectory(options.input, name, scan, tree, report.scan, progress, error))
    return false;
  report.unit = SizeUnit::Bytes;
  report.form = std::string("a folder: ") +
                (scan.apparentSize ? "apparent sizes in bytes"
                                   : "disk usage in allocated blocks, as du counts") +
                (scan.oneFileSystem ? ", one file system" : "") +
                (scan.folderSizes ? ", folders' own blocks as \"(self)\"" : "");
  if (report.scan.excluded > 0)
    report.form += ", " + std::to_string(report.scan.excluded) + " entries excluded";
  return true;
}

// Reads the input that `options` names into `tree`; false with a one-line reason.
bool readInput(const CommandOptions &options, Hierarchy &tree, InputReport &report,
               std::string &error) {
  if (options.input.empty()) {
    tree = defaultHierarchy();
    report.form = "the embedded example";
    report.unit = SizeUnit::Bytes;
    return true;
  }
  const std::string &path = options.input;
  const std::string name = displayName(path);
  const bool folder = isDirectory(path);
  if (options.inputFormat == InputFormat::Directory ||
      (options.inputFormat == InputFormat::Auto && folder))
    return scanFolder(options, name, tree, report, error);
  if (folder) {
    error = "'" + path + "' is a folder, not a " + formatName(options.inputFormat) + " file";
    return false;
  }
  std::string content;
  if (!readWholeFile(path, content, error))
    return false;
  const InputFormat format =
      options.inputFormat == InputFormat::Auto ? detectFormat(content, path) : options.inputFormat;
  const std::string source = path == "-" ? "<stdin>" : path;
  switch (format) {
  case InputFormat::Json: {
    JsonForm form;
    const bool ok =
        readJson(content, source, name, options.jsonFields, options.leafSize, tree, error, &form);
    report.form = form.description;
    if (form.bytes)
      report.unit = SizeUnit::Bytes;
    return ok;
  }
  case InputFormat::Csv:
  case InputFormat::Tsv: {
    const char delimiter = format == InputFormat::Csv ? ',' : '\t';
    TableForm form;
    const bool ok = readTable(content, delimiter, options.columns, source, name, tree, form, error);
    report.form = "a " + describe(form, delimiter);
    return ok;
  }
  case InputFormat::Paths: {
    PathListForm form;
    const bool ok = readPathList(content, options.folderSizes, source, name, tree, form, error);
    report.form = "a path list: " + describe(form);
    if (form.unit != PathListForm::Unit::Plain)
      report.unit = SizeUnit::Bytes;
    return ok;
  }
  default:
    report.form = "folded stacks";
    report.separator = ';';
    report.unit = SizeUnit::Samples;
    return readFolded(content, LineSyntax::Folded, source, name, tree, error);
  }
}

// Draws the picture in the chosen format into `file`, SVG's sectors on `svgTeam` when given;
// false with a one-line reason.
bool writePicture(const Picture &picture, const CommandOptions &options, OutputFile &file,
                  kel::ThreadTeam *svgTeam, std::string &error) {
  switch (options.outputFormat) {
  case OutputFormat::Svg:
    writeSvg(picture, options.svg, file, svgTeam);
    return true;
  case OutputFormat::Png:
    return writePng(picture, file, error);
  case OutputFormat::Pdf:
    return writePdf(picture, file, error);
  case OutputFormat::Html:
    break;
  }
  error = "the page is not drawn from a picture";
  return false;
}

int runCommand(const CommandOptions &options) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::string error;
  OutputSet outputs;
  OutputFile &pictureFile = outputs.add(options.outputPath, "-o");
  OutputFile *tsvFile = options.tsvPath.empty() ? nullptr : &outputs.add(options.tsvPath, "--dump");
  if (!outputs.refuseClashes(options.input, error))
    return fail(error, EXIT_USAGE);
  if (options.top > 0 && options.outputChosen && outputs.writesStandardOutput())
    return fail("--top prints its table on standard output, which an output already takes",
                EXIT_USAGE);

  // PNG and PDF are drawn by a module of their own: without it the run stops before reading.
  if ((options.outputFormat == OutputFormat::Png || options.outputFormat == OutputFormat::Pdf) &&
      !loadCairoDrawing(error))
    return fail(error);

  Hierarchy tree;
  InputReport input;
  if (!readInput(options, tree, input, error))
    return fail(error);
  if (tree.empty())
    return fail("the hierarchy has no nodes");
  if (options.verbose)
    std::cerr << "sunburst: read "
              << printable(options.input.empty() ? std::string() : "'" + options.input + "' ")
              << "as " << printable(input.form) << "; " << tree.size() << " nodes" << std::endl;
  if (!options.rootPath.empty() && !selectSubtree(tree, options.rootPath, input.separator, error))
    return fail(error);
  const double readSeconds = secondsSince(start);
  const auto prepareStart = Clock::now();
  if (!options.leafSize) {
    countLeaves(tree);
  } else {
    const int innerValues = applyInnerValues(tree, options.innerValues);
    if (innerValues > 0 && options.innerValues == InnerValues::Ignore)
      std::cerr << "sunburst: ignored the values of " << innerValues << " node"
                << (innerValues == 1 ? "" : "s")
                << " with children (--inner-values self draws each as a \"(self)\" child)"
                << std::endl;
  }
  if (options.top > 0) {
    std::cout << topTable(tree, options.top, options.leafSize ? input.unit : SizeUnit::Plain);
    if (!std::cout.flush())
      return fail("cannot write the table to standard output");
    if (!options.outputChosen)
      return EXIT_OK;
  }
  const PreparationReport report = prepare(tree, options.preparation);
  const double prepareSeconds = secondsSince(prepareStart);

  const auto layoutStart = Clock::now();
  LayoutOptions layoutOptions = options.layout;
  // Counting leaves is the plug-in's own job, unless preparation folded several leaves into
  // one: then sizes carry the leaf counts.
  layoutOptions.useLeafSize = options.leafSize || report.changedLeaves();
  // The graph is not labelled: the plug-in never reads labels, the picture and every writer
  // take the names from the hierarchy, and a label store would cost a string per node.
  layoutOptions.labels = false;
  // The page draws itself in the browser; every other format draws this picture.
  const bool page = options.outputFormat == OutputFormat::Html;
  // Only the page and the table read more than the picture does; without them the stores that
  // the picture does not read go before it takes its memory.
  layoutOptions.pictureOnly = !page && tsvFile == nullptr;
  LaidOutTree laidOut;
  if (!layOut(std::move(tree), layoutOptions, laidOut, error))
    return fail(error);
  for (const std::string &note : laidOut.notes)
    std::cerr << "sunburst: " << printable(note) << std::endl;
  const double layoutSeconds = secondsSince(layoutStart);

  const auto writeStart = Clock::now();
  PictureOptions pictureOptions = options.picture;
  pictureOptions.unit = options.leafSize ? input.unit : SizeUnit::Plain;
  // The threads that format the SVG's sectors start before the picture of a small tree is
  // built, so that they run by the time it is written. A tree too small to share out its
  // sectors needs none; a large one builds its picture on every core, which a team waiting
  // meanwhile slowed by a tenth, and starts the team when the sectors come.
  std::optional<kel::ThreadTeam> svgTeam;
  const std::size_t nodes = laidOut.hierarchy.nodes.size();
  if (!page && options.outputFormat == OutputFormat::Svg && nodes >= 2 * MIN_SHARED_BLOCK &&
      nodes < SVG_TEAM_AHEAD_BELOW)
    svgTeam.emplace(formattingThreads());
  // A large tree's graph goes once the picture has read it, when nothing reads it after: it
  // would otherwise be held with the picture's sectors, and at the peak.
  const bool graphGoes = layoutOptions.pictureOnly && nodes >= GIVE_BACK_FROM;
  const Picture picture = page        ? Picture()
                          : graphGoes ? buildPictureFreeingGraph(laidOut, pictureOptions)
                                      : buildPicture(laidOut, pictureOptions);
  // The builder's per-node scratch is free again; its pages go back to the system before the
  // writer's blocks take new ones on every core. Not for a large tree whose graph has gone:
  // the picture and the writer's blocks then stay below what the layout held (the peak of
  // every sector of 10^6 nodes is the same either way), and handing back the pages that the
  // graph left cost that picture 70 to 100 ms.
  if (!graphGoes || nodes < KEEP_PAGES_AFTER_GRAPH_FROM)
    giveBackFreePages(nodes);
  if (!outputs.open(error))
    return fail(error);
  const bool pictureWritten =
      page ? writePage(laidOut, pictureOptions, pictureFile, error)
           : writePicture(picture, options, pictureFile, svgTeam ? &*svgTeam : nullptr, error);
  svgTeam.reset(); // its helpers went back to the pool with the sectors, or had none to format
  if (!pictureWritten || (tsvFile != nullptr && !writeTsv(laidOut, *tsvFile, error)) ||
      !outputs.commit(error))
    return fail(error);
  // The written files are listed, unless standard output carries one of them.
  if (!outputs.writesStandardOutput()) {
    for (const auto &output : outputs.outputs())
      std::cout << output->path() << '\n';
    if (!std::cout.flush())
      return fail("cannot write the list of outputs to standard output");
  }
  const double writeSeconds = secondsSince(writeStart);

  if (options.timings) {
    std::fprintf(
        stderr, "sunburst: %zu nodes; read %.3f s, prepare %.3f s, layout %.3f s, write %.3f s\n",
        laidOut.hierarchy.nodes.size(), readSeconds, prepareSeconds, layoutSeconds, writeSeconds);
  }
  if (!page && picture.levelsDrawn < picture.levelsInTree && pictureOptions.fitDepth)
    std::cerr << "sunburst: drew " << picture.levelsDrawn << " of " << picture.levelsInTree
              << " levels; --max-depth N for more" << std::endl;
  if (input.scan.unreadable > 0)
    std::cerr << "sunburst: " << printable(unreadableWarning(input.scan)) << std::endl;
  keepUntilExit(laidOut);
  return EXIT_OK;
}

} // namespace

int main(int argc, char **argv) {
  try {
    CommandOptions options;
    const ParseOutcome parsed = parseCommandLine(argc, argv, options, std::cout, std::cerr);
    if (!parsed.run)
      return parsed.exitCode;
    // The embedded example is as small as an input gets.
    const std::optional<std::uint64_t> inputBytes =
        options.input.empty() ? std::optional<std::uint64_t>(0) : regularFileSize(options.input);
    keepLargeBlocksInHeap(inputBytes);
    startWorkerThreads(inputBytes);
    return runCommand(options);
  } catch (const std::bad_alloc &) {
    return fail("out of memory");
  } catch (const std::exception &e) {
    return fail(std::string("unexpected failure: ") + e.what());
  }
}
