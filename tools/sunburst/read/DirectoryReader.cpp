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

class Scanner {
public:
  Scanner(Hierarchy &out, DirectoryScanStats &stats, std::FILE *progress)
      : out_(out), stats_(stats), progress_(progress), lastDraw_(std::chrono::steady_clock::now()) {
  }

  // Scans the folder open as `fd` (owned from now on) into node 0.
  void run(int fd) {
    readFolder(std::make_shared<Descriptor>(fd), 0);
    while (!pending_.empty()) {
      Pending next = std::move(pending_.back());
      pending_.pop_back();
      const int sub = ::openat(next.parent->fd, next.name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      next.parent.reset();
      if (sub < 0) {
        ++stats_.unreadable;
        continue;
      }
      auto folder = std::make_shared<Descriptor>(sub);
      const int index = out_.addNode(std::move(next.name), next.parentIndex);
      ++stats_.entries;
      drawProgress();
      readFolder(std::move(folder), index);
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
  };

  void readFolder(std::shared_ptr<Descriptor> folder, int index) {
    // The listing gets a descriptor of its own; the folder's stays open for its sub-folders.
    const int listing = ::dup(folder->fd);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
      if (listing >= 0)
        ::close(listing);
      ++stats_.unreadable;
      return;
    }
    std::vector<std::pair<std::string, struct stat>> found;
    for (;;) {
      errno = 0;
      const dirent *d = ::readdir(dir);
      if (d == nullptr) {
        if (errno != 0)
          ++stats_.unreadable;
        break;
      }
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
        continue;
      struct stat st;
      if (::fstatat(folder->fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ++stats_.unreadable;
        continue;
      }
      found.emplace_back(d->d_name, st);
    }
    ::closedir(dir);
    // In name order, so that of several names of one file the first in order is the one kept.
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> folders;
    for (auto &[name, st] : found) {
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(std::move(name));
        continue;
      }
      if (st.st_nlink > 1 && !seenFiles_.insert({st.st_dev, st.st_ino}).second)
        continue;
      out_.addNode(std::move(name), index, static_cast<double>(st.st_size));
      ++stats_.entries;
      bytes_ += static_cast<double>(st.st_size);
      drawProgress();
    }
    // Pushed in reverse, so sub-folders are visited in name order.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      pending_.push_back({folder, std::move(*it), index});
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

bool readDirectory(const std::string &root, const std::string &rootName, Hierarchy &out,
                   DirectoryScanStats &stats, std::FILE *progress, std::string &error) {
  out.nodes.clear();
  stats = DirectoryScanStats{};
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read folder '" + root + "': " + std::strerror(errno);
    return false;
  }
  out.addNode(rootName, -1);
  stats.entries = 1;
  Scanner(out, stats, progress).run(fd);
  if (out.nodes.size() == 1) {
    error = stats.unreadable > 0
                ? "the hierarchy has no nodes: nothing in folder '" + root + "' could be read"
                : "the hierarchy has no nodes: folder '" + root + "' is empty";
    out.nodes.clear();
    return false;
  }
  return true;
}

} // namespace sunburst_cli
