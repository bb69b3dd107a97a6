// The folder scan. Every folder is opened with O_NOFOLLOW relative to its parent's descriptor,
// so no path grows long and a link swapped in during the scan is not followed. A parent's
// descriptor stays open only while some of its sub-folders wait to be opened; each listing
// thread goes depth first, so open descriptors are bounded by the depth of the tree times the
// threads.
#include "read/DirectoryReader.h"

#include "host/ThreadTeam.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <mutex>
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

// A shared owner of `fd`; the descriptor is closed when even that cannot be made.
std::shared_ptr<Descriptor> own(int fd) {
  try {
    return std::make_shared<Descriptor>(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// What an entry weighs: the space allocated to it (as du counts by default), or its length.
double weigh(const struct stat &st, const DirectoryScanOptions &options) {
  return options.apparentSize ? static_cast<double>(st.st_size)
                              : static_cast<double>(st.st_blocks) * 512.0;
}

// The scan has two steps. The folders are first listed, on several threads at once: each one
// read and the status of each of its entries taken, which is nearly all of a scan's time (two
// system calls or so per entry). The tree is then assembled from the listings on the calling
// thread, in the order of a walk on one thread (depth first, sub-folders in name order): that
// order numbers the nodes, picks which name of a hard-linked file is kept, and orders the
// unreadable entries, so the tree and the report are the same whatever the threads did.

// An entry that could not be read, as its folder's listing met it.
struct Unreadable {
  std::string name; // empty: the folder itself (it could not be listed, or not to its end)
  int error;
};

// A file of a listing with other names (st_nlink > 1): of those, the first met is the one kept.
struct LinkedFile {
  std::size_t file; // its place among the listing's files
  dev_t device;
  ino_t inode;
};

struct FolderListing;

// A sub-folder of a listing, with its own listing once it has been read.
struct ListedFolder {
  std::string name;
  double weight;                          // its own blocks or bytes
  int openError = 0;                      // why it could not be opened, or 0
  std::unique_ptr<FolderListing> listing; // null when it could not be opened
};

// One folder as read: its entries in name order, those that could not be read in the order
// met, and how many were left out. Its files (every entry that is not a folder) take a few bytes
// each: their names one after the other, each ended by a NUL, and their weights.
struct FolderListing {
  std::vector<Unreadable> unreadable;
  std::string fileNames;
  std::vector<double> fileWeights;
  std::vector<LinkedFile> linkedFiles; // by their place among the files
  std::vector<ListedFolder> folders;
  long long excluded = 0;
};

// A folder waiting to be opened: relative to its parent's descriptor, which it keeps open until
// then, into the slot its parent's listing holds for it.
struct FolderTask {
  std::shared_ptr<Descriptor> parent;
  ListedFolder *folder = nullptr;
  std::string path; // as shown in messages, for the excludes that match paths; else empty
};

// The one-line counter redrawn while folders are listed, from any listing thread.
class ScanProgress {
public:
  explicit ScanProgress(std::FILE *out) : out_(out), lastDraw_(std::chrono::steady_clock::now()) {}

  // One more entry listed, weighing `bytes` (0 for a folder).
  void add(double bytes) {
    if (out_ == nullptr)
      return;
    bytes_.fetch_add(static_cast<long long>(bytes), std::memory_order_relaxed);
    const long long n = entries_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n >= nextDrawAt_.load(std::memory_order_relaxed))
      draw(n);
  }

  // Erases the counter when it was drawn.
  void erase() {
    if (out_ != nullptr && drawn_) {
      std::fputs("\r\033[K", out_);
      std::fflush(out_);
    }
  }

private:
  // Redraws the counter every 1024 entries, at most ten times a second (the first at once).
  void draw(long long entries) {
    const std::lock_guard<std::mutex> lock(drawing_);
    if (entries < nextDrawAt_.load(std::memory_order_relaxed))
      return;
    nextDrawAt_.store(entries + 1024, std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100))
      return;
    lastDraw_ = now;
    drawn_ = true;
    std::fprintf(out_, "\r\033[Kscanning: %lld entries, %.1f MB", entries,
                 static_cast<double>(bytes_.load(std::memory_order_relaxed)) / 1e6);
    std::fflush(out_);
  }

  std::FILE *const out_;
  std::atomic<long long> entries_{0}, bytes_{0}, nextDrawAt_{1024};
  std::mutex drawing_; // guards what follows and the drawing itself
  std::chrono::steady_clock::time_point lastDraw_;
  bool drawn_ = false;
};

// The entries that the calling thread lists alone before the listing threads start: a tree of
// fewer (some 3 ms of listing here) is done before they would all be running.
constexpr long long LISTED_BEFORE_THREADS = 1024;

// The folders waiting to be listed, shared by the listing threads: last in, first out, so that
// each thread goes deep before wide and the descriptors held open (a folder's, until its last
// sub-folder is opened) stay about the depth of the tree for each thread, as in a walk on one.
class FolderStack {
public:
  // Takes the folder pushed last, waiting while others are being listed; false once none is
  // left and none is being listed (or the listing stopped), and then for every thread.
  bool take(FolderTask &task) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    ready_.wait(lock, [&] { return stopped_ || !tasks_.empty() || busy_ == 0; });
    --waiting_;
    if (stopped_ || tasks_.empty())
      return false;
    task = std::move(tasks_.back());
    tasks_.pop_back();
    ++busy_;
    return true;
  }

  // The folder taken last by this thread has been listed; `found` are its sub-folders, the first
  // to be taken last. The thread takes one of them itself next, so only the others wake a
  // waiting thread each: on this kind of machine a wake costs the waker tens of microseconds
  // and the woken thread longer, and most folders have one sub-folder or none.
  void done(std::vector<FolderTask> &found) {
    const std::size_t added = found.size();
    std::size_t wake = 0;
    bool ended = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (FolderTask &t : found)
        tasks_.push_back(std::move(t));
      --busy_;
      ended = tasks_.empty() && busy_ == 0;
      wake = std::min(added > 0 ? added - 1 : 0, static_cast<std::size_t>(waiting_));
    }
    found.clear();
    if (ended) {
      ready_.notify_all();
      return;
    }
    for (std::size_t k = 0; k < wake; ++k)
      ready_.notify_one();
  }

  // Pushes folders before any thread takes one.
  void push(std::vector<FolderTask> &found) {
    for (FolderTask &t : found)
      tasks_.push_back(std::move(t));
    found.clear();
  }

  // The folders waiting to be taken; asked only while no other thread takes any.
  std::size_t queued() const { return tasks_.size(); }

  // Ends every take, with what is left unlisted (allocation failed on some thread).
  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    ready_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<FolderTask> tasks_;
  int busy_ = 0;    // threads listing a folder they took
  int waiting_ = 0; // threads waiting in take()
  bool stopped_ = false;
};

// The bytes of a folder's entries read at a time.
constexpr std::size_t LISTING_BUFFER_BYTES = 64 * 1024;

// What a listing thread reuses from one folder to the next.
struct ListingScratch {
  std::vector<char> buffer;                                 // raw entries, as the system gives them
  std::vector<std::pair<std::string, struct stat>> entries; // the folder's, before they are sorted
};

// Lists folders: what is read of each entry, where the excludes and the file-system rule leave
// it, and the counter.
class Lister {
public:
  Lister(const std::string &root, const DirectoryScanOptions &options, dev_t rootDevice,
         ScanProgress &progress)
      : root_(root), options_(options), rootDevice_(rootDevice), progress_(progress) {
    for (const std::string &p : options_.excludes)
      excludesByPath_ = excludesByPath_ || p.find('/') != std::string::npos;
  }

  // Lists the whole tree below the folder open as `fd` (owned from now on) into `out`, on up to
  // `threads` threads.
  void listTree(int fd, FolderListing &out, unsigned int threads) {
    FolderStack stack;
    std::vector<FolderTask> found;
    ListingScratch scratch;
    list(own(fd), root_, out, found, scratch);
    stack.push(found);
    // The first entries, and a chain of single folders, are listed here: the threads start once
    // there are two folders to share and the tree is not one that this thread lists in about the
    // time it takes to wake them.
    const auto alone = [&] {
      return threads <= 1 || stack.queued() == 1 || listed() < LISTED_BEFORE_THREADS;
    };
    FolderTask task;
    while (stack.queued() > 0 && alone()) {
      stack.take(task);
      open(task, found, scratch);
      stack.done(found);
    }
    if (stack.queued() == 0)
      return;
    // Each thread takes folders until none is left. The threads are the host's pool of helpers,
    // whose heaps, where the listings were made and freed, the layout's helpers fill again.
    kel::forEachChunk(threads, 1, threads, [&](std::size_t, std::size_t) {
      std::vector<FolderTask> mine;
      FolderTask next;
      ListingScratch own;
      try {
        while (stack.take(next)) {
          open(next, mine, own);
          stack.done(mine);
        }
      } catch (...) { // allocation failure: the other threads stop too
        stack.stop();
        throw;
      }
    });
  }

  // The entries listed so far (on every thread), those left out not counted.
  long long listed() const { return listed_.load(std::memory_order_relaxed); }

private:
  // Opens the folder of `task` and lists it, adding its sub-folders to `found`.
  void open(FolderTask &task, std::vector<FolderTask> &found, ListingScratch &scratch) {
    ListedFolder &folder = *task.folder;
    const int sub = ::openat(task.parent->fd, folder.name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    folder.openError = sub < 0 ? errno : 0;
    task.parent.reset();
    if (sub < 0)
      return;
    std::shared_ptr<Descriptor> descriptor = own(sub);
    folder.listing = std::make_unique<FolderListing>();
    list(std::move(descriptor), task.path, *folder.listing, found, scratch);
  }

  // Lists the folder open as `folder` (shown as `path` when excludes match paths) into `out`,
  // and adds a task for each of its sub-folders to `found`, the first by name last.
  void list(std::shared_ptr<Descriptor> folder, const std::string &path, FolderListing &out,
            std::vector<FolderTask> &found, ListingScratch &scratch) {
    // The folder's entries come straight from its descriptor (which the sub-folders are then
    // opened relative to), a buffer at a time, with no directory stream of their own.
    std::vector<char> &buffer = scratch.buffer;
    buffer.resize(LISTING_BUFFER_BYTES);
    auto &entries = scratch.entries;
    entries.clear();
    for (;;) {
      const ssize_t got = ::getdents64(folder->fd, buffer.data(), buffer.size());
      const int failure = errno;
      if (got < 0)
        out.unreadable.push_back({std::string(), failure});
      if (got <= 0)
        break;
      for (ssize_t at = 0; at < got;) {
        const auto *d = reinterpret_cast<const struct dirent64 *>(buffer.data() + at);
        at += d->d_reclen;
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
          continue;
        struct stat st;
        if (::fstatat(folder->fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          const int failure = errno;
          out.unreadable.push_back({d->d_name, failure});
          continue;
        }
        if (!options_.excludes.empty() || options_.oneFileSystem)
          if (excluded(path, d->d_name, st)) {
            ++out.excluded;
            continue;
          }
        entries.emplace_back(d->d_name, st);
        progress_.add(S_ISDIR(st.st_mode) ? 0.0 : weigh(st, options_));
      }
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[name, st] : entries) {
      if (S_ISDIR(st.st_mode)) {
        out.folders.push_back({std::move(name), weigh(st, options_), 0, nullptr});
        continue;
      }
      if (st.st_nlink > 1)
        out.linkedFiles.push_back({out.fileWeights.size(), st.st_dev, st.st_ino});
      out.fileNames.append(name.c_str(), name.size() + 1);
      out.fileWeights.push_back(weigh(st, options_));
    }
    listed_.fetch_add(static_cast<long long>(entries.size()), std::memory_order_relaxed);
    for (auto it = out.folders.rbegin(); it != out.folders.rend(); ++it)
      found.push_back({folder, &*it, excludesByPath_ ? path + '/' + it->name : std::string()});
  }

  bool excluded(const std::string &folderPath, const char *name, const struct stat &st) const {
    bool out = options_.oneFileSystem && S_ISDIR(st.st_mode) && st.st_dev != rootDevice_;
    for (std::size_t k = 0; !out && k < options_.excludes.size(); ++k)
      out = ::fnmatch(options_.excludes[k].c_str(), name, 0) == 0;
    if (!out && excludesByPath_) {
      const std::string path = folderPath + '/' + name;
      for (std::size_t k = 0; !out && k < options_.excludes.size(); ++k)
        out = ::fnmatch(options_.excludes[k].c_str(), path.c_str(), 0) == 0;
    }
    return out;
  }

  const std::string &root_;
  const DirectoryScanOptions &options_;
  const dev_t rootDevice_;
  ScanProgress &progress_;
  bool excludesByPath_ = false;
  std::atomic<long long> listed_{0};
};

// Assembles the tree from the listings, in the order of a walk on one thread.
class Assembler {
public:
  Assembler(const std::string &root, const DirectoryScanOptions &options, Hierarchy &out,
            DirectoryScanStats &stats)
      : root_(root), options_(options), out_(out), stats_(stats) {}

  // The root's listing becomes node 0's subtree; each listing is freed once taken. `listed`:
  // the entries listed, at least as many as the nodes that the tree gets besides the root.
  void assemble(FolderListing &root, long long listed) {
    out_.nodes.reserve(out_.nodes.size() + static_cast<std::size_t>(listed));
    take(root, 0);
    while (!pending_.empty()) {
      Pending next = std::move(pending_.back());
      pending_.pop_back();
      ListedFolder &folder = next.folder;
      const int index = out_.addNode(std::move(folder.name), next.parentIndex,
                                     options_.folderSizes ? folder.weight : 0.0);
      ++stats_.entries;
      if (folder.listing == nullptr) {
        // Kept as an empty folder, as du lists a folder it cannot read.
        noteUnreadable(pathOf(index), folder.openError);
        continue;
      }
      take(*folder.listing, index);
      folder.listing.reset();
    }
    mergeChildrenByName();
  }

private:
  struct Pending {
    ListedFolder folder;
    int parentIndex;
  };

  // The path of node `index` as du would print it: the root as given, then the names below.
  std::string pathOf(int index, const std::string *below = nullptr) const {
    std::vector<int> chain;
    for (int at = index; at > 0; at = out_.nodes[at].parent)
      chain.push_back(at);
    std::string path = root_;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      (path += '/') += out_.nodes[*it].name;
    if (below != nullptr)
      (path += '/') += *below;
    return path;
  }

  void noteUnreadable(const std::string &path, int failure) {
    ++stats_.unreadable;
    if (stats_.unreadableNamed.size() < UNREADABLE_NAMED)
      stats_.unreadableNamed.push_back("'" + path + "' (" + std::strerror(failure) + ")");
  }

  // The files of `listing` become children of node `index`; its sub-folders wait their turn.
  void take(FolderListing &listing, int index) {
    const std::size_t files = listing.fileWeights.size();
    out_.nodes[index].children.reserve(files + listing.folders.size());
    for (const Unreadable &u : listing.unreadable)
      noteUnreadable(u.name.empty() ? pathOf(index) : pathOf(index, &u.name), u.error);
    stats_.excluded += listing.excluded;
    // In name order, so that of several names of one file the first in order is the one kept.
    const char *name = listing.fileNames.c_str();
    auto linked = listing.linkedFiles.begin();
    for (std::size_t k = 0; k < files; ++k) {
      const std::size_t length = std::strlen(name);
      const bool isLinked = linked != listing.linkedFiles.end() && linked->file == k;
      const bool metBefore = isLinked && !seenFiles_.insert({linked->device, linked->inode}).second;
      linked += isLinked;
      if (!metBefore) {
        out_.addNode(std::string(name, length), index, listing.fileWeights[k]);
        ++stats_.entries;
      }
      name += length + 1;
    }
    // Pushed in reverse, so sub-folders are taken in name order.
    for (auto it = listing.folders.rbegin(); it != listing.folders.rend(); ++it)
      pending_.push_back({std::move(*it), index});
  }

  // Each folder's children come as two runs in name order: its files, then its sub-folders,
  // added as their turns came. Names are unique in a folder, so the merged runs are the
  // children in name order.
  void mergeChildrenByName() {
    const auto byName = [&](int a, int b) { return out_.nodes[a].name < out_.nodes[b].name; };
    for (HierarchyNode &n : out_.nodes) {
      const auto folders = std::is_sorted_until(n.children.begin(), n.children.end(), byName);
      std::inplace_merge(n.children.begin(), folders, n.children.end(), byName);
    }
  }

  const std::string &root_;
  const DirectoryScanOptions &options_;
  Hierarchy &out_;
  DirectoryScanStats &stats_;
  std::vector<Pending> pending_;
  std::set<std::pair<dev_t, ino_t>> seenFiles_;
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
  if (options.folderSizes)
    out.nodes[0].size = weigh(st, options);
  ScanProgress counter(progress);
  FolderListing listing;
  Lister lister(shownRoot, options, st.st_dev, counter);
  lister.listTree(fd, listing, static_cast<unsigned int>(std::max(omp_get_max_threads(), 1)));
  Assembler(shownRoot, options, out, stats).assemble(listing, lister.listed());
  counter.erase();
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
