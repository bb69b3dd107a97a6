// Reading the command's input: a whole file (or standard input) into memory in one go, and
// telling which of the input kinds it holds.
#pragma once

#include <cstddef>
#include <string>

namespace sunburst_cli {

/// The input kinds the command understands; Auto asks detectFormat to choose.
enum class InputFormat { Auto, Json, Folded, Paths, Directory };

/// Parses "auto", "json", "folded", "paths" or "dir"; false for any other text.
bool parseInputFormat(const std::string &text, InputFormat &format);
/// The option text of a format ("json", ...).
const char *formatName(InputFormat format);

/// Whether path names a directory (following a symbolic link given on the command line).
bool isDirectory(const std::string &path);

/// Bytes that readWholeFile leaves allocated past the end of the content, for parsers that
/// read ahead in wide steps.
inline constexpr std::size_t kInputReadPadding = 64;

/// Reads the whole of `path` ("-" is standard input) into `content`. On failure returns false
/// with a one-line reason naming the file in `error`.
/// A regular file is read into a buffer of its size plus the padding, with no second copy.
/// Postcondition on success: content.capacity() >= content.size() + kInputReadPadding.
bool readWholeFile(const std::string &path, std::string &content, std::string &error);

/// The kind of a file's content: JSON when its first non-blank byte opens an object or an
/// array, else a path list when its first data line has a tab, else folded stacks.
InputFormat detectFormat(const std::string &content);

/// The last component of a path without trailing slashes ("data/x.txt" -> "x.txt"); "." and
/// ".." resolve to the folder's own name; "-" (standard input) is "stdin".
std::string displayName(const std::string &path);

} // namespace sunburst_cli
