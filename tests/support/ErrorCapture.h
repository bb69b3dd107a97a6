// A test helper shared by the test folders: collects what the host writes on kel::error().
#pragma once

#include "host/Streams.h"

#include <ostream>
#include <sstream>
#include <string>

namespace sunburst_test {

// Redirects kel::error() into a string for the lifetime of the object.
class ErrorCapture {
public:
  ErrorCapture() : previous_(kel::setErrorStream(&text_)) {}
  ~ErrorCapture() { kel::setErrorStream(previous_); }
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;
  // Everything written so far.
  std::string text() const { return text_.str(); }

private:
  std::ostringstream text_;
  std::ostream *previous_;
};

} // namespace sunburst_test
