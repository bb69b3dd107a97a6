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
#include <vector>

namespace kel {

namespace {

// This process's ELF class and, where known, its machine number (0: not checked).
constexpr unsigned char NATIVE_CLASS = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
#if defined(__x86_64__)
constexpr unsigned NATIVE_MACHINE = EM_X86_64;
#elif defined(__i386__)
constexpr unsigned NATIVE_MACHINE = EM_386;
#elif defined(__aarch64__)
constexpr unsigned NATIVE_MACHINE = EM_AARCH64;
#elif defined(__arm__)
constexpr unsigned NATIVE_MACHINE = EM_ARM;
#elif defined(__powerpc64__)
constexpr unsigned NATIVE_MACHINE = EM_PPC64;
#elif defined(__riscv)
constexpr unsigned NATIVE_MACHINE = EM_RISCV;
#elif defined(__s390x__)
constexpr unsigned NATIVE_MACHINE = EM_S390;
#else
constexpr unsigned NATIVE_MACHINE = 0;
#endif
constexpr unsigned char NATIVE_BYTE_ORDER =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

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

} // namespace

bool isCompleteSharedObject(const std::string &path, std::string &reason) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    reason = "not a regular file";
    return false;
  }
  const auto fileSize = static_cast<std::uint64_t>(status.st_size);

  unsigned char ident[EI_NIDENT] = {};
  if (!readAt(file.get(), ident, sizeof ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
    reason = "not a shared object (no ELF header)";
    return false;
  }
  if (ident[EI_CLASS] != NATIVE_CLASS) {
    reason = "a " + className(ident[EI_CLASS]) + " ELF object, but this program is " +
             className(NATIVE_CLASS);
    return false;
  }
  if (ident[EI_DATA] != NATIVE_BYTE_ORDER) {
    reason = "an ELF object of the other byte order";
    return false;
  }
  ElfW(Ehdr) header{};
  if (!readAt(file.get(), &header, sizeof header, 0)) {
    reason = "truncated: the file ends inside its ELF header";
    return false;
  }
  if (header.e_type != ET_DYN) {
    reason = "an ELF file but not a shared object";
    return false;
  }
  if (NATIVE_MACHINE != 0 && header.e_machine != NATIVE_MACHINE) {
    reason = "a shared object for another architecture (ELF machine " +
             std::to_string(header.e_machine) + ")";
    return false;
  }
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) {
    reason = "a damaged shared object: no usable program headers";
    return false;
  }
  const std::uint64_t tableSize = std::uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
  if (!insideFile(header.e_phoff, tableSize, fileSize)) {
    reason =
        "truncated: its program headers end past the file's " + std::to_string(fileSize) + " bytes";
    return false;
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!readAt(file.get(), segments.data(), tableSize, header.e_phoff)) {
    reason = "cannot read its program headers";
    return false;
  }
  for (const ElfW(Phdr) & segment : segments) {
    if (!insideFile(segment.p_offset, segment.p_filesz, fileSize)) {
      reason = "truncated: a segment reaches byte " +
               std::to_string(segment.p_offset + segment.p_filesz) + " but the file has " +
               std::to_string(fileSize) + " bytes";
      return false;
    }
  }
  return true;
}

} // namespace kel
