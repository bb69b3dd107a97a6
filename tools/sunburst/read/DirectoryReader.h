// Reading a hierarchy from a folder on disk, the way du walks it: files are leaves sized in
// bytes, folders are inner nodes, symbolic links are never followed.
#pragma once

#include "tree/Hierarchy.h"

#include <cstdio>
#include <string>

namespace sunburst_cli {

/// What a scan found besides the tree.
struct DirectoryScanStats {
  long long entries = 0;    ///< entries added to the tree (the root included)
  long long unreadable = 0; ///< entries skipped because they could not be read or opened
};

/// Scans the folder `root` into `out`: a node per entry, children sorted by name; a regular
/// file weighs its size in bytes, a symbolic link its own size (the link, not its target), a
/// folder nothing of its own; a file reached again through a hard link is counted once.
/// Entries that cannot be read are counted in `stats` and skipped. When `progress` is not
/// null a one-line counter is redrawn on it now and then and erased at the end.
/// Returns false with a one-line reason only when `root` itself cannot be read, or holds no
/// entries at all.
bool readDirectory(const std::string &root, const std::string &rootName, Hierarchy &out,
                   DirectoryScanStats &stats, std::FILE *progress, std::string &error);

} // namespace sunburst_cli
