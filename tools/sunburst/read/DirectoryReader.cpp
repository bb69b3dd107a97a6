// The folder scan. Every folder is opened with O_NOFOLLOW relative to its parent's descriptor,
// so no path grows long and a link swapped in during the scan is not followed. A parent's
// descriptor stays open only while some of its sub-folders wait to be opened; the walk is
// depth-first, so open descriptors are bounded by the depth of the tree.
#include "read/DirectoryReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sunburst_cli {

namespace {

// An owned descriptor, shared by the sub-folders that still need it.
struct Descriptor {
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() { ::close(fd); }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int fd;
};

// What an entry weighs: the space allocated to it (as du counts by default), or its length.
double weigh(const struct stat &st, const DirectoryScanOptions &options) {
  return options.apparentSize ? static_cast<double>(st.st_size)
                              : static_cast<double>(st.st_blocks) * 512.0;
}

class Scanner {
public:
  Scanner(const std::string &root, const DirectoryScanOptions &options, Hierarchy &out,
          DirectoryScanStats &stats, std::FILE *progress)
      : root_(root), options_(options), out_(out), stats_(stats), progress_(progress),
        lastDraw_(std::chrono::steady_clock::now()) {
    for (const std::string &p : options_.excludes)
      excludesByPath_ = excludesByPath_ || p.find('/') != std::string::npos;
  }

  // Scans the folder open as `fd` (owned from now on, its status `st`) into node 0.
  void run(int fd, const struct stat &st) {
    rootDevice_ = st.st_dev;
    if (options_.folderSizes)
      out_.nodes[0].size = weigh(st, options_);
    readFolder(std::make_shared<Descriptor>(fd), 0);
    while (!pending_.empty()) {
      Pending next = std::move(pending_.back());
      pending_.pop_back();
      const int sub = ::openat(next.parent->fd, next.name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int failure = errno;
      next.parent.reset();
      const int index = out_.addNode(std::move(next.name), next.parentIndex,
                                     options_.folderSizes ? weigh(next.st, options_) : 0.0);
      ++stats_.entries;
      drawProgress();
      if (sub < 0) {
        // Kept as an empty folder, as du lists a folder it cannot read.
        noteUnreadable(pathOf(index), failure);
        continue;
      }
      readFolder(std::make_shared<Descriptor>(sub), index);
    }
    sortChildrenByName();
    if (progress_ != nullptr && drawn_) {
      std::fputs("\r\033[K", progress_);
      std::fflush(progress_);
    }
  }

private:
  struct Pending {
    std::shared_ptr<Descriptor> parent;
    std::string name;
    int parentIndex;
    struct stat st;
  };

  // The path of node `index` as du would print it: the root as given, then the names below.
  std::string pathOf(int index, const char *below = nullptr) const {
    std::vector<int> chain;
    for (int at = index; at > 0; at = out_.nodes[at].parent)
      chain.push_back(at);
    std::string path = root_;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      (path += '/') += out_.nodes[*it].name;
    if (below != nullptr)
      (path += '/') += below;
    return path;
  }

  void noteUnreadable(const std::string &path, int failure) {
    ++stats_.unreadable;
    if (stats_.unreadableNamed.size() < UNREADABLE_NAMED)
      stats_.unreadableNamed.push_back("'" + path + "' (" + std::strerror(failure) + ")");
  }

  bool excluded(int folderIndex, const char *name, const struct stat &st) {
    bool out = options_.oneFileSystem && S_ISDIR(st.st_mode) && st.st_dev != rootDevice_;
    for (std::size_t k = 0; !out && k < options_.excludes.size(); ++k)
      out = ::fnmatch(options_.excludes[k].c_str(), name, 0) == 0;
    if (!out && excludesByPath_) {
      const std::string path = pathOf(folderIndex, name);
      for (std::size_t k = 0; !out && k < options_.excludes.size(); ++k)
        out = ::fnmatch(options_.excludes[k].c_str(), path.c_str(), 0) == 0;
    }
    stats_.excluded += out;
    return out;
  }

  void readFolder(std::shared_ptr<Descriptor> folder, int index) {
    // The listing gets a descriptor of its own; the folder's stays open for its sub-folders.
    const int listing = ::dup(folder->fd);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
      const int failure = errno;
      if (listing >= 0)
        ::close(listing);
      noteUnreadable(pathOf(index), failure);
      return;
    }
    std::vector<std::pair<std::string, struct stat>> found;
    for (;;) {
      errno = 0;
      const dirent *d = ::readdir(dir);
      if (d == nullptr) {
        if (errno != 0)
          noteUnreadable(pathOf(index), errno);
        break;
      }
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
        continue;
      struct stat st;
      if (::fstatat(folder->fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        noteUnreadable(pathOf(index, d->d_name), errno);
        continue;
      }
      if (!options_.excludes.empty() || options_.oneFileSystem)
        if (excluded(index, d->d_name, st))
          continue;
      found.emplace_back(d->d_name, st);
    }
    ::closedir(dir);
    // In name order, so that of several names of one file the first in order is the one kept.
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::pair<std::string, struct stat>> folders;
    for (auto &[name, st] : found) {
      if (S_ISDIR(st.st_mode)) {
        folders.emplace_back(std::move(name), st);
        continue;
      }
      if (st.st_nlink > 1 && !seenFiles_.insert({st.st_dev, st.st_ino}).second)
        continue;
      const double size = weigh(st, options_);
      out_.addNode(std::move(name), index, size);
      ++stats_.entries;
      bytes_ += size;
      drawProgress();
    }
    // Pushed in reverse, so sub-folders are visited in name order.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      pending_.push_back({folder, std::move(it->first), index, it->second});
  }

  void sortChildrenByName() {
    for (HierarchyNode &n : out_.nodes)
      std::sort(n.children.begin(), n.children.end(),
                [&](int a, int b) { return out_.nodes[a].name < out_.nodes[b].name; });
  }

  // Redraws the counter every 1024 entries, at most ten times a second (the first at once).
  void drawProgress() {
    if (progress_ == nullptr || stats_.entries < nextDrawAt_)
      return;
    nextDrawAt_ = stats_.entries + 1024;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100))
      return;
    lastDraw_ = now;
    drawn_ = true;
    std::fprintf(progress_, "\r\033[Kscanning: %lld entries, %.1f MB", stats_.entries,
                 bytes_ / 1e6);
    std::fflush(progress_);
  }

  const std::string &root_;
  const DirectoryScanOptions &options_;
  bool excludesByPath_ = false;
  dev_t rootDevice_ = 0;
  Hierarchy &out_;
  DirectoryScanStats &stats_;
  std::FILE *progress_;
  std::vector<Pending> pending_;
  std::set<std::pair<dev_t, ino_t>> seenFiles_;
  double bytes_ = 0;
  std::chrono::steady_clock::time_point lastDraw_;
  long long nextDrawAt_ = 1024;
  bool drawn_ = false;
};

} // namespace

bool readDirectory(const std::string &root, const std::string &rootName,
                   const DirectoryScanOptions &options, Hierarchy &out, DirectoryScanStats &stats,
                   std::FILE *progress, std::string &error) {
  out.nodes.clear();
  stats = DirectoryScanStats{};
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = "cannot read folder '" + root + "': " + std::strerror(errno);
    if (fd >= 0)
      ::close(fd);
    return false;
  }
  out.addNode(rootName, -1);
  stats.entries = 1;
  // Paths in messages and patterns are the root as given, without a trailing slash.
  std::string shownRoot = root;
  while (shownRoot.size() > 1 && shownRoot.back() == '/')
    shownRoot.pop_back();
  Scanner(shownRoot, options, out, stats, progress).run(fd, st);
  if (out.nodes.size() == 1) {
    error = stats.unreadable > 0
                ? "the hierarchy has no nodes: nothing in folder '" + root + "' could be read"
                : "the hierarchy has no nodes: folder '" + root + "' is empty";
    out.nodes.clear();
    return false;
  }
  return true;
}

bool readDirectory(const std::string &root, const std::string &rootName, Hierarchy &out,
                   DirectoryScanStats &stats, std::FILE *progress, std::string &error) {
  return readDirectory(root, rootName, DirectoryScanOptions{}, out, stats, progress, error);
}

std::string unreadableWarning(const DirectoryScanStats &stats) {
  if (stats.unreadable <= 0)
    return std::string();
  std::string text = "skipped " + std::to_string(stats.unreadable) +
                     (stats.unreadable == 1 ? " entry" : " entries") + " that could not be read: ";
  for (std::size_t k = 0; k < stats.unreadableNamed.size(); ++k) {
    if (k > 0)
      text += ", ";
    text += stats.unreadableNamed[k];
  }
  const long long unnamed = stats.unreadable - static_cast<long long>(stats.unreadableNamed.size());
  if (unnamed > 0)
    text += " and " + std::to_string(unnamed) + " more";
  return text;
}

} // namespace sunburst_cli
