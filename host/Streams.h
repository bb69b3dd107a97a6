// The host's message streams. Both default to standard error; tests redirect them.
#pragma once

#include <iosfwd>

namespace kel {

// Stream for reports of internal faults.
std::ostream &error();
// Stream for warnings.
std::ostream &warning();
// Redirects error() to `os` (standard error when null); returns the previous stream.
std::ostream *setErrorStream(std::ostream *os);
// Redirects warning() to `os` (standard error when null); returns the previous stream.
std::ostream *setWarningStream(std::ostream *os);

} // namespace kel
