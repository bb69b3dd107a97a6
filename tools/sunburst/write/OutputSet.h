// The outputs of one run, made one result: every writer (SVG, TSV, PNG, PDF, HTML) writes into
// an OutputFile of the set; the files change only when every output was written completely.
//
// Use:
//   OutputSet outputs;
//   OutputFile &picture = outputs.add(pathOfPicture, "-o"); // "-": standard output
//   OutputFile &table = outputs.add(pathOfTable, "--dump");
//   if (!outputs.refuseClashes(inputPath, error)) ...       // before reading anything
//   ... read and lay out ...
//   if (!outputs.open(error)) ...                           // temporaries, special files
//   picture.write(bytes); ...                               // or TextOutput out(picture);
//   if (!outputs.commit(error)) ...                         // all or nothing
// A writer only appends bytes (OutputFile::write, or a TextOutput over it); write errors are
// remembered and reported by commit(), so a writer may ignore them or stop at failed().
#pragma once

#include "write/OutputFile.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sunburst_cli {

// Several outputs written as one: regular files go through temporaries beside them that are
// renamed, one after the other, only once every output has been written; a failure of any
// output leaves every old file as it was and no temporary behind. SIGINT, SIGTERM and SIGHUP
// while the set is open remove the temporaries and end the process with that signal.
// Devices, FIFOs and standard output are written in place as the bytes come.
class OutputSet {
public:
  OutputSet() = default;
  OutputSet(const OutputSet &) = delete;
  OutputSet &operator=(const OutputSet &) = delete;

  // Adds an output ("-": standard output; `role` as for OutputFile); the reference stays valid
  // as long as the set.
  OutputFile &add(std::string path, std::string role = "");
  // The outputs, in the order they were added.
  const std::vector<std::unique_ptr<OutputFile>> &outputs() const { return outputs_; }
  // Whether one of the outputs is standard output ("-", or a name of the file it is on).
  bool writesStandardOutput() const;

  // False with a one-line reason when two outputs name one file (the same path, or the same
  // file through links or other names), or an output is the input file (`input`: its path,
  // "-" for standard input, empty for none). Call before anything is read or written.
  bool refuseClashes(const std::string &input, std::string &error) const;
  // Opens every output (see OutputFile::open) and installs the interrupt cleanup; on failure
  // closes those already opened and says why.
  bool open(std::string &error, Temporaries temporaries = Temporaries::Anonymous);
  // Finishes every output, then moves the temporaries into place. On the first failure removes
  // every temporary that has not been moved yet and says why in one line.
  bool commit(std::string &error);
  // Removes every temporary; the files stay as they were.
  void discard();

private:
  std::vector<std::unique_ptr<OutputFile>> outputs_;
};

// Writes one output through a set of its own: opens `path`, lets `write` fill it and commits.
// False with the one-line reason of whichever step failed; `path` is then as it was.
bool writeOutput(const std::string &path,
                 const std::function<bool(OutputFile &, std::string &)> &write, std::string &error);

} // namespace sunburst_cli
