// Reading a hierarchy from a folder on disk, the way du walks it: files are leaves sized by the
// disk space they take (or their byte counts), folders are inner nodes, symbolic links are
// never followed.
#pragma once

#include "tree/Hierarchy.h"

#include <cstdio>
#include <string>
#include <vector>

namespace sunburst_cli {

// How a folder is scanned; the defaults are du's.
struct DirectoryScanOptions {
  bool apparentSize = false;         // byte counts (st_size) instead of allocated blocks
  bool oneFileSystem = false;        // skip folders on other file systems than the root's (du -x)
  std::vector<std::string> excludes; // shell globs; matching entries are left out
  bool folderSizes = false;          // give each folder its own blocks (or bytes) as its size
};

// How many unreadable entries a scan names; the rest are only counted.
inline constexpr std::size_t UNREADABLE_NAMED = 3;

// What a scan found besides the tree.
struct DirectoryScanStats {
  long long entries = 0;    // entries added to the tree (the root included)
  long long unreadable = 0; // entries skipped because they could not be read or opened
  long long excluded = 0;   // entries left out by an exclude pattern or by oneFileSystem
  // The first UNREADABLE_NAMED unreadable entries, as "'root/a/b' (Permission denied)".
  std::vector<std::string> unreadableNamed;
};

// Scans the folder `root` into `out`: a node per entry, children sorted by name. An entry
// weighs the space allocated to it (st_blocks * 512, so a sparse file weighs what it takes on
// disk, as du counts), or its size in bytes with apparentSize; a symbolic link is weighed
// itself, never its target; a folder weighs nothing of its own unless folderSizes (its own
// size then sits on the inner node for the caller to draw or ignore). A file reached again
// through a hard link is counted once. An entry matching one of `excludes` by its name, or by
// its path as "root/a/b", is left out (fnmatch without flags, as du --exclude). Entries that
// cannot be read are counted and the first few named in `stats`, and skipped; a folder that
// cannot be opened stays in the tree as an empty one. When `progress` is not null a one-line
// counter is redrawn on it now and then and erased at the end. Returns false with a one-line
// reason only when `root` itself cannot be read, or holds no entries at all. The folders of a
// larger tree are listed on the host's pool of helper threads (up to OpenMP's thread count);
// the tree and the report are the same as a walk on one thread makes.
bool readDirectory(const std::string &root, const std::string &rootName,
                   const DirectoryScanOptions &options, Hierarchy &out, DirectoryScanStats &stats,
                   std::FILE *progress, std::string &error);

// The same with du's defaults.
bool readDirectory(const std::string &root, const std::string &rootName, Hierarchy &out,
                   DirectoryScanStats &stats, std::FILE *progress, std::string &error);

// The warning about unreadable entries, one line ("skipped 5 entries that could not be read:
// 'a' (Permission denied), ... and 2 more"); empty when there were none.
std::string unreadableWarning(const DirectoryScanStats &stats);

} // namespace sunburst_cli
