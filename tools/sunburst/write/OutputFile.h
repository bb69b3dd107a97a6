// One output of the command: standard output ("-"), a file written in place (a device, a FIFO),
// or a regular file (existing or not) written to a temporary beside it and renamed onto it.
// Outputs are used through an OutputSet, which makes several of them one result.
#pragma once

#include "write/SpaceAhead.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace sunburst_cli {

// How the temporary of a regular-file output is made. Anonymous: an unnamed file in the
// output's folder (O_TMPFILE) that gets a name only just before the rename, falling back to
// Named where the file system or /proc cannot do that. Named: a new file with an unpredictable
// name, created exclusively, never through a link.
enum class Temporaries { Anonymous, Named };

// One destination of bytes. Not copyable; the destructor removes any temporary unless the
// output was moved into place.
class OutputFile {
public:
  // `path` as the user gave it; "-" is standard output. `role` names the output in messages
  // that compare outputs (the option that gave it, as "-o"); empty: the path.
  explicit OutputFile(std::string path, std::string role = "");
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  ~OutputFile();

  // The path as given.
  const std::string &path() const { return path_; }
  // How messages name the output: its path, or "standard output".
  std::string shownName() const;
  // The role given to the constructor, or the path in quotes when none was given.
  std::string role() const { return role_.empty() ? "'" + shownName() + "'" : role_; }
  // Whether this is standard output.
  bool isStandardOutput() const { return path_ == "-"; }

  // Gets ready to write: follows symbolic links to the file they name, then creates the
  // temporary (regular or missing file) or opens the file itself (anything else). False with a
  // one-line reason when it cannot.
  bool open(Temporaries temporaries, std::string &error);
  // Appends bytes. Precondition: open() succeeded. The first failure is remembered and
  // reported by finish(); later writes are then skipped.
  void write(std::string_view bytes);
  // Whether a write has failed (writers may stop early).
  bool failed() const { return writeErrno_ != 0; }

  // Ends writing: closes the output and, for a temporary, gives it the permission bits (and,
  // where allowed, the owner) of the file it replaces and a name beside it. False with a
  // one-line reason when anything written so far failed; the temporary is then removed.
  bool finish(std::string &error);
  // Renames a finished temporary onto the file (nothing to do for other outputs).
  bool moveIntoPlace(std::string &error);
  // Removes the temporary, if any, without touching the file.
  void discard();

private:
  bool openInPlace(bool truncate, std::string &error);
  bool openTemporary(Temporaries temporaries, std::string &error);
  bool openAnonymous();
  bool openNamed(int &err);
  bool nameAnonymous(int &err);
  // Tries fresh temporary names beside the target until `create` makes a file under one (which
  // becomes the temporary's name) or fails for another reason than the name being taken.
  bool takeFreshName(const std::function<bool(const std::string &)> &create, int &err);
  void setTemporaryName(std::string name);
  void closeDescriptor();

  std::string path_; // as given
  std::string role_;
  std::string target_;   // the file written, after following links
  std::string tempPath_; // empty while the temporary has no name
  int tempTicket_ = -1;  // interrupt-cleanup ticket of tempPath_
  int fd_ = -1;
  bool replacing_ = false; // written to a temporary that replaces target_
  bool keepAttributes_ = false;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  int writeErrno_ = 0;        // errno of the first failed write, 0 while all went well
  std::uint64_t written_ = 0; // bytes written to a temporary
  SpaceAhead space_;          // the temporary's space past them
};

// Where `path`'s chain of symbolic links ends (the path itself when it is no link). A
// dangling link resolves to the missing file it names. Relative link targets are taken from
// the link's folder.
std::string followLinks(const std::string &path);

} // namespace sunburst_cli
