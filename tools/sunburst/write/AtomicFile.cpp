// Temporary-then-rename output files for the sunburst command.
#include "write/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace sunburst_cli {

namespace {

// Bytes go to a temporary through one descriptor, fd_, which also holds the state: negative means
// nothing is open. The calls run open, write as often as needed, then commit, which closes and
// renames; write keeps its first errno for commit to report. The destructor discards whatever was
// not committed.
std::string failure(const std::string &what, const std::string &path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

} // namespace

AtomicFile::AtomicFile(std::string path)
    : path_(std::move(path)), tempPath_(path_ + ".tmp." + std::to_string(::getpid())) {}

AtomicFile::~AtomicFile() {
  discard();
}

bool AtomicFile::open(std::string &error) {
  discard();
  writeErrno_ = 0;
  fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = failure("cannot create", path_, errno);
    return false;
  }
  return true;
}

void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0 || writeErrno_ != 0)
    return;
  // The kernel may take fewer bytes than offered, so the loop drops the n written and offers the
  // rest; an interrupted call is repeated.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      writeErrno_ = errno;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool AtomicFile::commit(std::string &error) {
  if (fd_ < 0) {
    error = "cannot write " + path_ + ": the file was not opened";
    return false;
  }
  int err = writeErrno_;
  // close() can be the first to report a failed write (network and quota-limited file systems).
  if (::close(fd_) != 0 && err == 0)
    err = errno;
  // Cleared before either outcome, so the destructor's discard neither closes the descriptor again
  // nor removes anything after the rename.
  fd_ = -1;
  if (err != 0) {
    error = failure("cannot write", path_, err);
    std::remove(tempPath_.c_str());
    return false;
  }
  if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    error = failure("cannot write", path_, errno);
    std::remove(tempPath_.c_str());
    return false;
  }
  return true;
}

void AtomicFile::discard() {
  if (fd_ < 0)
    return;
  ::close(fd_);
  fd_ = -1;
  std::remove(tempPath_.c_str());
}

} // namespace sunburst_cli
