// The sunburst command's options: what to read, how to prepare the tree, how to lay it out and
// where to write, parsed from the command line.
#pragma once

#include "layout/LayoutDriver.h"
#include "picture/PictureBuilder.h"
#include "prepare/TreePreparation.h"
#include "read/DirectoryReader.h"
#include "read/FoldedReader.h"
#include "read/InputFile.h"
#include "read/JsonReader.h"
#include "read/TableReader.h"
#include "tree/InnerValues.h"
#include "write/OutputFormat.h"
#include "write/SvgWriter.h"

#include <iosfwd>
#include <string>

namespace sunburst_cli {

// Everything the command line can set, with the command's defaults.
struct CommandOptions {
  std::string input; // empty: the embedded default hierarchy; "-": stdin
  InputFormat inputFormat = InputFormat::Auto;
  JsonFields jsonFields;
  bool leafSize = true; // false: every leaf counts 1
  InnerValues innerValues = InnerValues::Ignore;
  TableColumns columns;                        // empty names are guessed from the header
  FolderSizes folderSizes = FolderSizes::Auto; // what a path list's folder lines give
  DirectoryScanOptions scan;                   // how a folder is scanned
  std::string rootPath;                        // non-empty: draw only the sub-tree there
  int top = 0;               // > 0: print the largest nodes as a table on standard output
  bool outputChosen = false; // -o, --format or --dump given (--top alone writes no picture)
  bool verbose = false;      // say on standard error how the input was read
  PreparationOptions preparation;
  LayoutOptions layout;
  PictureOptions picture;
  SvgOptions svg;
  // What to write; unless --format names it, it follows the output path's extension.
  OutputFormat outputFormat = OutputFormat::Svg;
  std::string outputPath = "sunburst.svg"; // "sunburst.<format>" when only --format is given
  std::string tsvPath;                     // empty: no table
  bool timings = false;                    // report the time of each phase on standard error
};

// What the command should do after parsing.
struct ParseOutcome {
  bool run = false; // false: exit with exitCode now (help printed, or a usage error)
  int exitCode = 0;
};

// Exit codes of the command.
enum ExitCode { EXIT_OK = 0, EXIT_BAD_INPUT = 1, EXIT_USAGE = 2 };

// Parses argv into `options`. Help goes to `out`; a usage error becomes one line
// "sunburst: ..." on `err` and exit code EXIT_USAGE.
ParseOutcome parseCommandLine(int argc, const char *const *argv, CommandOptions &options,
                              std::ostream &out, std::ostream &err);

} // namespace sunburst_cli
