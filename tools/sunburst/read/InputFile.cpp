// Whole-file input with plain POSIX calls: a first block read and checked for NUL bytes before
// anything is sized by the file, then one fstat to size the buffer and read() until end, which
// also serves pipes and standard input whose size is not known up front.
#include "read/InputFile.h"

#include "ReadyPages.h"
#include "read/FoldedReader.h"
#include "read/TableReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sunburst_cli {

namespace {

// The most one read asks for, so that the NUL check stops a file that turns binary soon after.
constexpr std::size_t READ_STEP = std::size_t(16) << 20;

// The reason a text input holding a NUL byte at `offset` is refused.
std::string notText(const char *shown, const std::string &content, std::size_t offset) {
  const bool utf16 =
      content.compare(0, 2, "\xFF\xFE") == 0 || content.compare(0, 2, "\xFE\xFF") == 0;
  if (utf16)
    return std::string("'") + shown +
           "' is UTF-16 text; convert it to UTF-8 first (iconv -f UTF-16 -t UTF-8)";
  return std::string("'") + shown + "' is not text: it holds a NUL byte at offset " +
         std::to_string(offset) + " (a binary file?)";
}

// Every input kind by the name options give it.
const struct {
  const char *name;
  InputFormat format;
} FORMAT_NAMES[] = {{"auto", InputFormat::Auto},     {"json", InputFormat::Json},
                    {"folded", InputFormat::Folded}, {"paths", InputFormat::Paths},
                    {"dir", InputFormat::Directory}, {"csv", InputFormat::Csv},
                    {"tsv", InputFormat::Tsv}};

// A descriptor that the reader opened, closed when it goes; standard input stays open.
class ReadDescriptor {
public:
  ReadDescriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ReadDescriptor(const ReadDescriptor &) = delete;
  ReadDescriptor &operator=(const ReadDescriptor &) = delete;
  ~ReadDescriptor() {
    if (owned_ && fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
  bool owned_;
};

} // namespace

bool parseInputFormat(const std::string &text, InputFormat &format) {
  for (const auto &f : FORMAT_NAMES)
    if (text == f.name) {
      format = f.format;
      return true;
    }
  return false;
}

const char *formatName(InputFormat format) {
  for (const auto &f : FORMAT_NAMES)
    if (f.format == format)
      return f.name;
  return "auto";
}

bool isDirectory(const std::string &path) {
  struct stat st;
  return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::uint64_t> regularFileSize(const std::string &path) {
  struct stat st;
  if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool isSmallInputFile(std::optional<std::uint64_t> inputBytes) {
  return inputBytes && *inputBytes < SMALL_INPUT_BELOW;
}

bool readWholeFile(const std::string &path, std::string &content, std::string &error) {
  const bool fromStdin = path == "-";
  const char *shown = fromStdin ? "standard input" : path.c_str();
  const ReadDescriptor file(fromStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC),
                            !fromStdin);
  const int fd = file.get();
  if (fd < 0) {
    error = std::string("cannot read '") + shown + "': " + std::strerror(errno);
    return false;
  }
  struct stat st;
  std::size_t expected = 0;
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = std::string("cannot read '") + shown + "': Is a directory";
      return false;
    }
    if (S_ISREG(st.st_mode))
      expected = static_cast<std::size_t>(st.st_size);
  }
  content.clear();
  // The first block goes to a buffer on the stack and is checked before anything is sized by
  // the file, so a huge file that is not text costs one small read, not an allocation of its
  // size. Then a regular file fills a buffer sized by fstat; a pipe, or a file that grew
  // meanwhile, is read in chunks appended behind.
  char chunk[65536];
  std::size_t used = 0;
  bool first = true;
  for (;;) {
    char *into = first || used >= expected ? chunk : &content[used];
    const std::size_t room = first || used >= expected ? sizeof chunk : expected - used;
    const ssize_t got = ::read(fd, into, std::min(room, READ_STEP));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      const int saved = errno;
      content.clear();
      error = std::string("cannot read '") + shown + "': " + std::strerror(saved);
      return false;
    }
    if (got == 0)
      break;
    const std::size_t n = static_cast<std::size_t>(got);
    const void *nul = std::memchr(into, '\0', n);
    if (nul != nullptr) {
      const std::size_t offset =
          used + static_cast<std::size_t>(static_cast<const char *>(nul) - into);
      error = notText(shown, used == 0 ? std::string(into, std::min<std::size_t>(n, 2)) : content,
                      offset);
      content.clear();
      return false;
    }
    if (first) {
      first = false;
      content.reserve(std::max(expected, n) + INPUT_READ_PADDING);
      readyPages(content.data(), content.capacity());
      content.resize(std::max(expected, n));
      std::memcpy(&content[0], chunk, n);
    } else if (into == chunk) {
      content.resize(used);
      content.append(chunk, n);
    }
    used += n;
  }
  content.resize(used);
  if (content.capacity() < used + INPUT_READ_PADDING)
    content.reserve(used + INPUT_READ_PADDING);
  return true;
}

namespace {

bool endsWith(const std::string &text, const char *suffix) {
  const std::size_t n = std::strlen(suffix);
  if (text.size() < n)
    return false;
  for (std::size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + k])) != suffix[k])
      return false;
  return true;
}

// The first `count` data lines (not blank) of a text, without their line ends.
std::vector<std::string_view> firstLines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size() && lines.size() < count) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (!line.empty())
      lines.push_back(line);
  }
  return lines;
}

// Whether a token is a plain decimal number (as line formats write counts).
bool isNumber(std::string_view token) {
  if (!token.empty() && token.front() == '+')
    token.remove_prefix(1);
  double value;
  const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
  return !token.empty() && r.ec == std::errc() && r.ptr == token.data() + token.size();
}

bool anyNumber(const std::vector<std::string> &fields) {
  for (const std::string &f : fields)
    if (isNumber(f))
      return true;
  return false;
}

} // namespace

InputFormat detectFormat(const std::string &content, const std::string &name) {
  std::size_t i = 0;
  // A UTF-8 byte-order mark does not decide anything.
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
    i = 3;
  while (i < content.size() && std::strchr(" \t\r\n", content[i]) != nullptr)
    ++i;
  if (i < content.size() && (content[i] == '{' || content[i] == '['))
    return InputFormat::Json;
  // A .json file that does not open an object or array is still JSON, refused as such (a bare
  // number or string is not a hierarchy), not a one-line path list.
  if (endsWith(name, ".json"))
    return InputFormat::Json;
  if (endsWith(name, ".csv"))
    return InputFormat::Csv;
  if (endsWith(name, ".tsv"))
    return InputFormat::Tsv;
  const std::string_view text = std::string_view(content).substr(i);
  const std::vector<std::string_view> lines = firstLines(text, 2);
  if (lines.empty())
    return InputFormat::Folded;
  const std::string_view first = lines[0];
  if (first.find('\t') != std::string_view::npos) {
    // Every line of a path list has a number on one side of its tab; a header has none. du -h's
    // rounded sizes make a path list too, which refuses them with a hint.
    const std::vector<std::string> header = headerFields(first, '\t');
    if (!header.empty() && isHumanSize(header.front()))
      return InputFormat::Paths;
    const bool rowsAlike = lines.size() < 2 || headerFields(lines[1], '\t').size() == header.size();
    return header.size() >= 2 && !anyNumber(header) && (knownHeader(header) || rowsAlike)
               ? InputFormat::Tsv
               : InputFormat::Paths;
  }
  const std::size_t space = first.rfind(' ');
  if (space != std::string_view::npos && isNumber(first.substr(space + 1)))
    return InputFormat::Folded;
  if (first.find(',') != std::string_view::npos) {
    const std::vector<std::string> header = headerFields(text, ',');
    if (header.size() >= 2 && !anyNumber(header) &&
        (knownHeader(header) || lines.size() < 2 ||
         headerFields(lines[1], ',').size() == header.size()))
      return InputFormat::Csv;
  }
  return InputFormat::Paths;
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
