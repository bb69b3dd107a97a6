// Test helper: the command line parsed as the command parses it, with what it said.
#pragma once

#include "Options.h"

#include <sstream>
#include <string>
#include <vector>

namespace sunburst_test {

// The outcome, the options and the error text of one parse.
struct Parsed {
  sunburst_cli::ParseOutcome outcome;
  sunburst_cli::CommandOptions options;
  std::string err;
};

// Parses `args` (without the program name) as the command would.
inline Parsed parse(std::vector<const char *> args) {
  args.insert(args.begin(), "sunburst");
  Parsed p;
  std::ostringstream out, err;
  p.outcome = sunburst_cli::parseCommandLine(static_cast<int>(args.size()), args.data(), p.options,
                                             out, err);
  p.err = err.str();
  return p;
}

} // namespace sunburst_test
