// Whole-file input with plain POSIX calls: one fstat to size the buffer, then read() until end,
// which also serves pipes and standard input whose size is not known up front.
#include "read/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sunburst_cli {

bool parseInputFormat(const std::string &text, InputFormat &format) {
  static const struct {
    const char *name;
    InputFormat format;
  } kFormats[] = {{"auto", InputFormat::Auto},
                  {"json", InputFormat::Json},
                  {"folded", InputFormat::Folded},
                  {"paths", InputFormat::Paths},
                  {"dir", InputFormat::Directory}};
  for (const auto &f : kFormats)
    if (text == f.name) {
      format = f.format;
      return true;
    }
  return false;
}

const char *formatName(InputFormat format) {
  switch (format) {
  case InputFormat::Auto:
    return "auto";
  case InputFormat::Json:
    return "json";
  case InputFormat::Folded:
    return "folded";
  case InputFormat::Paths:
    return "paths";
  case InputFormat::Directory:
    return "dir";
  }
  return "auto";
}

bool isDirectory(const std::string &path) {
  struct stat st;
  return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readWholeFile(const std::string &path, std::string &content, std::string &error) {
  const bool fromStdin = path == "-";
  const char *shown = fromStdin ? "standard input" : path.c_str();
  const int fd = fromStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot read '") + shown + "': " + std::strerror(errno);
    return false;
  }
  struct stat st;
  std::size_t expected = 0;
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (!fromStdin)
        ::close(fd);
      error = std::string("cannot read '") + shown + "': Is a directory";
      return false;
    }
    if (S_ISREG(st.st_mode))
      expected = static_cast<std::size_t>(st.st_size);
  }
  content.clear();
  content.reserve(expected + kInputReadPadding);
  // A regular file fills the buffer sized by fstat; a pipe, or a file that grew meanwhile,
  // is read in chunks appended behind.
  content.resize(expected);
  std::size_t used = 0;
  char chunk[65536];
  for (;;) {
    char *into = used < expected ? &content[used] : chunk;
    const std::size_t room = used < expected ? expected - used : sizeof chunk;
    const ssize_t got = ::read(fd, into, room);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      const int saved = errno;
      if (!fromStdin)
        ::close(fd);
      content.clear();
      error = std::string("cannot read '") + shown + "': " + std::strerror(saved);
      return false;
    }
    if (got == 0)
      break;
    if (into == chunk)
      content.append(chunk, static_cast<std::size_t>(got));
    used += static_cast<std::size_t>(got);
  }
  if (!fromStdin)
    ::close(fd);
  content.resize(used);
  if (content.capacity() < used + kInputReadPadding)
    content.reserve(used + kInputReadPadding);
  return true;
}

InputFormat detectFormat(const std::string &content) {
  std::size_t i = 0;
  // A UTF-8 byte-order mark does not decide anything.
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
    i = 3;
  while (i < content.size() && std::strchr(" \t\r\n", content[i]) != nullptr)
    ++i;
  if (i < content.size() && (content[i] == '{' || content[i] == '['))
    return InputFormat::Json;
  // The first line with anything on it decides between the two line formats.
  std::size_t lineStart = i;
  while (lineStart < content.size()) {
    std::size_t lineEnd = content.find('\n', lineStart);
    if (lineEnd == std::string::npos)
      lineEnd = content.size();
    const std::size_t tab = content.find('\t', lineStart);
    if (tab != std::string::npos && tab < lineEnd)
      return InputFormat::Paths;
    if (lineEnd > lineStart)
      break;
    lineStart = lineEnd + 1;
  }
  return InputFormat::Folded;
}

std::string displayName(const std::string &path) {
  if (path == "-")
    return "stdin";
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  std::filesystem::path p(trimmed);
  std::string name = p.filename().string();
  if (name == "." || name == ".." || name.empty()) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(p, ec);
    if (!ec && !full.filename().empty())
      name = full.filename().string();
    else if (name.empty())
      name = trimmed;
  }
  return name;
}

} // namespace sunburst_cli
