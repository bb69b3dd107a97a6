// Capture of the host's message streams around the layout.
#include "layout/HostMessages.h"

#include "host/Streams.h"

#include <iostream>

namespace sunburst_cli {

namespace {

// Splits captured text into its non-empty lines, dropping a leading "Word: " that names who
// spoke (the command names itself instead).
void appendLines(std::vector<std::string> &lines, const std::string &text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      continue;
    for (const char *speaker : {"SunBurst: ", "registerPlugin: "}) {
      const std::string prefix = speaker;
      if (line.compare(0, prefix.size(), prefix) == 0 && line.size() > prefix.size()) {
        line.erase(0, prefix.size());
        break;
      }
    }
    lines.push_back(line);
  }
}

} // namespace

HostMessages::HostMessages()
    : previousError_(kel::setErrorStream(&errors_)),
      previousWarning_(kel::setWarningStream(&warnings_)),
      previousOutput_(std::cout.rdbuf(output_.rdbuf())) {}

HostMessages::~HostMessages() {
  std::cout.rdbuf(previousOutput_);
  kel::setWarningStream(previousWarning_);
  kel::setErrorStream(previousError_);
}

std::vector<std::string> HostMessages::lines() const {
  std::vector<std::string> lines;
  appendLines(lines, errors_.str());
  appendLines(lines, output_.str());
  appendLines(lines, warnings_.str());
  return lines;
}

std::string HostMessages::reason() const {
  std::string joined;
  for (const std::string &line : lines())
    joined += (joined.empty() ? ": " : "; ") + line;
  return joined;
}

} // namespace sunburst_cli
