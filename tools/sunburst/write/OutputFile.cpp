// Outputs written safely: temporaries beside regular files, special files in place.
#include "write/OutputFile.h"

#include "write/InterruptCleanup.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sunburst_cli {

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;
constexpr int NAME_ATTEMPTS = 100;

std::string failure(const std::string &what, const std::string &path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

std::string folderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leafOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sixteen hex digits nobody can guess: from the kernel's generator, or, where that is not
// available, mixed from the clock, the process id and a counter.
std::string unpredictableSuffix() {
  unsigned long long bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    static unsigned long long counter = 0;
    bits = static_cast<unsigned long long>(
               std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<unsigned long long>(::getpid()) << 32) ^ (++counter * 0x9e3779b97f4a7c15);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", bits);
  return text;
}

// A fresh name in the target's folder: ".<first 64 bytes of the name>.<random>.tmp".
std::string temporaryNameFor(const std::string &target) {
  std::string folder = folderOf(target);
  std::string name = folder == "/" ? "/" : folder + "/";
  return name + "." + leafOf(target).substr(0, 64) + "." + unpredictableSuffix() + ".tmp";
}

// Whether `path` names the file that `info` describes.
bool sameFile(const std::string &path, const struct stat &info) {
  struct stat other {};
  return ::stat(path.c_str(), &other) == 0 && other.st_dev == info.st_dev &&
         other.st_ino == info.st_ino;
}

bool writeAll(int fd, std::string_view bytes, int &err) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking standard output: wait until it takes more.
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
      err = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

} // namespace

std::string followLinks(const std::string &path) {
  std::string current = path;
  for (int k = 0; k < MAX_LINKS_FOLLOWED; ++k) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return current;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size())
      return current;
    target.resize(static_cast<std::size_t>(length));
    current = target.front() == '/' ? target : folderOf(current) + "/" + target;
  }
  return current; // a loop: opening it reports "Too many levels of symbolic links"
}

OutputFile::OutputFile(std::string path, std::string role)
    : path_(std::move(path)), role_(std::move(role)) {}

OutputFile::~OutputFile() {
  discard();
}

std::string OutputFile::shownName() const {
  return isStandardOutput() ? "standard output" : path_;
}

bool OutputFile::open(Temporaries temporaries, std::string &error) {
  discard();
  writeErrno_ = 0;
  written_ = 0;
  space_ = SpaceAhead();
  replacing_ = keepAttributes_ = false;
  if (isStandardOutput()) {
    fd_ = STDOUT_FILENO;
    return true;
  }
  // The kernel follows every link, also the magic ones of /proc/self/fd (/dev/stdout) whose
  // text names no file ("pipe:[1234]"), so the kind of target comes from stat(path) itself.
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0) {
    // A device, FIFO or terminal would be destroyed by a rename onto it.
    if (!S_ISREG(info.st_mode))
      return openInPlace(false, error);
    // A regular file reached through a link whose text names no path (a deleted file behind
    // /proc/self/fd) can only be written where it is.
    target_ = followLinks(path_);
    if (!sameFile(target_, info))
      return openInPlace(true, error);
    keepAttributes_ = true;
    mode_ = info.st_mode & 07777;
    owner_ = info.st_uid;
    group_ = info.st_gid;
  } else if (errno == ENOENT) {
    target_ = followLinks(path_); // missing, or a dangling link: create what it names
  } else {
    error = failure("cannot write", path_, errno);
    return false;
  }
  replacing_ = true;
  return openTemporary(temporaries, error);
}

bool OutputFile::openInPlace(bool truncate, std::string &error) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0));
  if (fd_ < 0) {
    error = failure("cannot write", path_, errno);
    return false;
  }
  return true;
}

bool OutputFile::openTemporary(Temporaries temporaries, std::string &error) {
  int err = 0;
  if (!(temporaries == Temporaries::Anonymous && openAnonymous()) && !openNamed(err)) {
    error = failure("cannot create", path_, err);
    return false;
  }
  if (keepAttributes_) {
    // Before the first byte, so that a private file's content is never readable by others.
    struct stat mine {};
    if (::fstat(fd_, &mine) == 0 && (mine.st_uid != owner_ || mine.st_gid != group_))
      (void)!::fchown(fd_, owner_, group_); // only root may; others keep their own file
    if (::fchmod(fd_, mode_) != 0) {
      error = failure("cannot keep the permissions of", path_, errno);
      discard();
      return false;
    }
  }
  return true;
}

bool OutputFile::openAnonymous() {
  if (::access("/proc/self/fd", X_OK) != 0)
    return false; // the file could not be given a name later
  fd_ = ::open(folderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool OutputFile::openNamed(int &err) {
  return takeFreshName(
      [this](const std::string &name) {
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd_ >= 0;
      },
      err);
}

bool OutputFile::nameAnonymous(int &err) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  return takeFreshName(
      [&self](const std::string &name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
      },
      err);
}

bool OutputFile::takeFreshName(const std::function<bool(const std::string &)> &create, int &err) {
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    std::string name = temporaryNameFor(target_);
    if (create(name)) {
      setTemporaryName(std::move(name));
      return true;
    }
    if (errno != EEXIST)
      break;
  }
  err = errno;
  return false;
}

void OutputFile::setTemporaryName(std::string name) {
  tempPath_ = std::move(name);
  tempTicket_ = rememberTemporary(tempPath_.c_str());
}

void OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || writeErrno_ != 0)
    return;
  if (replacing_)
    space_.before(fd_, written_, bytes.size());
  if (writeAll(fd_, bytes, writeErrno_))
    written_ += bytes.size();
}

bool OutputFile::finish(std::string &error) {
  if (fd_ < 0) {
    error = "cannot write " + shownName() + ": the output was not opened";
    return false;
  }
  int err = writeErrno_;
  if (replacing_)
    space_.release(fd_, written_);
  const bool anonymous = replacing_ && tempPath_.empty();
  if (err == 0 && anonymous && !nameAnonymous(err)) {
    error = failure("cannot create", path_, err);
    discard();
    return false;
  }
  // close() can be the first to report a failed write (network and quota-limited file systems).
  if (fd_ != STDOUT_FILENO && ::close(fd_) != 0 && err == 0)
    err = errno;
  fd_ = -1;
  if (err != 0) {
    error = failure("cannot write", shownName(), err);
    discard();
    return false;
  }
  return true;
}

bool OutputFile::moveIntoPlace(std::string &error) {
  if (tempPath_.empty())
    return true;
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    error = failure("cannot write", path_, errno);
    discard();
    return false;
  }
  forgetTemporary(tempTicket_);
  tempTicket_ = -1;
  tempPath_.clear();
  return true;
}

void OutputFile::closeDescriptor() {
  if (fd_ >= 0 && fd_ != STDOUT_FILENO)
    ::close(fd_);
  fd_ = -1;
}

void OutputFile::discard() {
  closeDescriptor();
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    forgetTemporary(tempTicket_);
    tempTicket_ = -1;
    tempPath_.clear();
  }
}

} // namespace sunburst_cli
