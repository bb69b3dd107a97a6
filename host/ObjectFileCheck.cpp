// The plug-in file check: reads the ELF header and the program headers and compares every file
// range they name with the file's size.
#include "ObjectFileCheck.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace kel {

namespace {

// This module's own ELF header, which the linker places at the start of its image: its class,
// byte order and machine are those a plug-in loaded into this process must have.
const ElfW(Ehdr) & nativeHeader() {
  return __ehdr_start;
}

// Closes the descriptor it holds.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool readAt(int fd, void *buffer, std::size_t size, std::uint64_t offset) {
  auto *bytes = static_cast<char *>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Whether [offset, offset + length) lies inside a file of `fileSize` bytes, without overflow.
bool insideFile(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
  return offset <= fileSize && length <= fileSize - offset;
}

std::string className(unsigned char elfClass) {
  return elfClass == ELFCLASS64 ? "64-bit" : elfClass == ELFCLASS32 ? "32-bit" : "unknown-class";
}

// Sets `reason` and returns false, for the checks below.
bool refuse(std::string &reason, std::string why) {
  reason = std::move(why);
  return false;
}

} // namespace

bool isCompleteSharedObject(const std::string &path, std::string &reason) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0)
    return refuse(reason, std::strerror(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return refuse(reason, std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    return refuse(reason, "not a regular file");

  const auto fileSize = static_cast<std::uint64_t>(status.st_size);
  unsigned char ident[EI_NIDENT] = {};
  if (!readAt(file.get(), ident, sizeof ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
    return refuse(reason, "not a shared object (no ELF header)");
  if (ident[EI_CLASS] != nativeHeader().e_ident[EI_CLASS])
    return refuse(reason, "a " + className(ident[EI_CLASS]) + " ELF object, but this program is " +
                              className(nativeHeader().e_ident[EI_CLASS]));
  if (ident[EI_DATA] != nativeHeader().e_ident[EI_DATA])
    return refuse(reason, "an ELF object of the other byte order");

  ElfW(Ehdr) header{};
  if (!readAt(file.get(), &header, sizeof header, 0))
    return refuse(reason, "truncated: the file ends inside its ELF header");
  if (header.e_type != ET_DYN)
    return refuse(reason, "an ELF file but not a shared object");
  if (header.e_machine != nativeHeader().e_machine)
    return refuse(reason, "a shared object for another architecture (ELF machine " +
                              std::to_string(header.e_machine) + ")");
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
    return refuse(reason, "a damaged shared object: no usable program headers");

  const std::uint64_t tableSize = std::uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
  if (!insideFile(header.e_phoff, tableSize, fileSize))
    return refuse(reason, "truncated: its program headers end past the file's " +
                              std::to_string(fileSize) + " bytes");
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!readAt(file.get(), segments.data(), tableSize, header.e_phoff))
    return refuse(reason, "cannot read its program headers");
  for (const ElfW(Phdr) & segment : segments) {
    if (!insideFile(segment.p_offset, segment.p_filesz, fileSize))
      return refuse(reason, "truncated: a segment reaches byte " +
                                std::to_string(segment.p_offset + segment.p_filesz) +
                                " but the file has " + std::to_string(fileSize) + " bytes");
  }
  return true;
}

} // namespace kel
