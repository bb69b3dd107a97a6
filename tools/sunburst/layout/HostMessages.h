// What the host framework and the plug-in say while the command loads and runs the layout: the
// host's error and warning streams and standard output are captured, so that the command can
// report it as its own one-line messages and keep standard output for its outputs.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace sunburst_cli {

// Captures kel::error(), kel::warning() and std::cout while it lives and puts the previous
// streams back when it ends. Not copyable; one at a time, on the thread that drives the layout.
class HostMessages {
public:
  HostMessages();
  HostMessages(const HostMessages &) = delete;
  HostMessages &operator=(const HostMessages &) = delete;
  ~HostMessages();

  // Every non-empty line captured so far, errors and standard output first, then warnings,
  // without the speaker's prefix ("SunBurst: ", "registerPlugin: ").
  std::vector<std::string> lines() const;
  // The captured lines joined as one reason: ": first; second", or "" when nothing was said.
  std::string reason() const;

private:
  std::ostringstream errors_, warnings_, output_;
  std::ostream *previousError_;
  std::ostream *previousWarning_;
  std::streambuf *previousOutput_;
};

} // namespace sunburst_cli
