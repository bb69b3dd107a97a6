// Reading the command's input: a whole file (or standard input) into memory in one go, and
// telling which of the input kinds it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sunburst_cli {

// The input kinds the command understands; Auto asks detectFormat to choose.
enum class InputFormat { Auto, Json, Folded, Paths, Directory, Csv, Tsv };

// Parses "auto", "json", "folded", "paths", "dir", "csv" or "tsv"; false for any other text.
bool parseInputFormat(const std::string &text, InputFormat &format);
// The option text of a format ("json", ...).
const char *formatName(InputFormat format);

// Whether path names a directory (following a symbolic link given on the command line).
bool isDirectory(const std::string &path);

// The size of `path` in bytes when it names a regular file (following a symbolic link); none
// for standard input ("-"), folders, devices, pipes and names that cannot be looked up.
std::optional<std::uint64_t> regularFileSize(const std::string &path);

// Input files below this size are small: a run on one is mostly fixed costs, which the command
// sets itself up to keep low.
inline constexpr std::uint64_t SMALL_INPUT_BELOW = std::uint64_t(1) << 20;

// Whether an input of `inputBytes` (as regularFileSize tells it; none: standard input or a
// folder, whose size is not known beforehand) is a file of fewer than SMALL_INPUT_BELOW bytes.
bool isSmallInputFile(std::optional<std::uint64_t> inputBytes);

// Bytes that readWholeFile leaves allocated past the end of the content, for parsers that
// read ahead in wide steps.
inline constexpr std::size_t INPUT_READ_PADDING = 64;

// Reads the whole of `path` ("-" is standard input) into `content`, which must be text: the
// first block is read and checked before the buffer takes the file's size, and the read stops
// at the first block holding a NUL byte (a binary file, UTF-16 text, a sparse file's hole),
// so such a file is refused after its first bytes, not read whole. On failure returns false
// with a one-line reason naming the file in `error`.
// A regular file is read into a buffer of its size plus the padding, with no second copy.
// Postcondition on success: content.capacity() >= content.size() + INPUT_READ_PADDING.
bool readWholeFile(const std::string &path, std::string &content, std::string &error);

// The kind of a file's content, from its first lines: JSON when its first non-blank byte
// opens an object or an array; a CSV or TSV table when the first line is a header (no field
// is a number, and they name id and parent, or path, columns, or the second line has as many
// fields); a path list when the first line has a tab; folded stacks when it ends in a count
// after a space; else a bare path list. A name ending in ".csv" or ".tsv" makes it a table
// unless it is JSON.
InputFormat detectFormat(const std::string &content, const std::string &name = std::string());

// The last component of a path without trailing slashes ("data/x.txt" -> "x.txt"); "." and
// ".." resolve to the folder's own name; "-" (standard input) is "stdin".
std::string displayName(const std::string &path);

} // namespace sunburst_cli
