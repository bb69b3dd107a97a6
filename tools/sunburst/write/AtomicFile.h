// Writes an output file under a temporary name beside it and renames it into place only when
// everything was written, so a failure never leaves a half-written file under the real name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sunburst_cli {

/// One output file written atomically. The temporary is "<path>.tmp.<pid>" in the same folder,
/// so the final rename never crosses file systems. Not copyable; the destructor removes the
/// temporary unless commit() succeeded.
class AtomicFile {
public:
  explicit AtomicFile(std::string path);
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;
  ~AtomicFile();

  /// Creates the temporary; false with a one-line reason in `error` when it cannot.
  bool open(std::string &error);
  /// Appends bytes to the temporary. Precondition: open() succeeded. A failure is remembered and
  /// reported by commit(); later writes are then skipped.
  void write(std::string_view bytes);
  /// Closes the temporary and renames it to the final path; on any failure (of this or an
  /// earlier write) removes the temporary, leaves the final path as it was and says why.
  bool commit(std::string &error);
  /// Removes the temporary without touching the final path.
  void discard();

  const std::string &path() const { return path_; }
  const std::string &temporaryPath() const { return tempPath_; }

private:
  std::string path_;
  std::string tempPath_;
  int fd_ = -1;
  int writeErrno_ = 0; // errno of the first failed write, 0 while all went well
};

} // namespace sunburst_cli
