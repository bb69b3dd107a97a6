// One row of the layout table: the SunBurst run (check and run, as a host calls them) on one
// tree against the flat-array bound in the same process, repeated in alternation, with the
// results compared bit for bit, the CPU time of the run (threads it leaves spinning included),
// the process's peak memory per node and the time to free the laid-out graph. Prints one
// tab-separated line (or the header).
//
//   sunburst_run_table --tree random-pre|random-creation|quad|chain --nodes N [--reps R]
//                      [--again] [--header]
//   sunburst_run_table --tree orders --nodes N [--reps R]
//   sunburst_run_table --tree KIND --nodes N --write json|folded|folder --out PATH
// The second form runs one random tree numbered in pre-order and in creation order in
// alternation and prints the medians of both and of their pairs' ratio. The third writes the tree
// as command input instead: a JSON hierarchy (names "n<id>", leaves with a "value"), folded
// stacks (one line per leaf, its path and its size) or a folder tree (folders for the inner
// nodes, files of the leaves' sizes in bytes). With --again the run timed is a second
// one on the laid-out graph, as a host lays a graph out anew (the row's tree ends in "-again").
#include "FlatBound.h"

#include "host/Algorithm.h"
#include "host/DataSet.h"
#include "host/Graph.h"
#include "host/PluginContext.h"
#include "host/PluginLister.h"
#include "properties/Properties.h"
#include "properties/VectorProperties.h"
#include "sunburst/SunBurstResults.h"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using sunburst_bench::FlatResults;
using sunburst_bench::FlatTree;

// Longer than an idle OpenMP thread spins before it sleeps, even on a busy machine.
constexpr std::chrono::milliseconds SETTLE_TIME(100);

// A tree as parent ids with children in order, before it becomes a graph.
struct Shape {
  std::vector<std::vector<std::uint32_t>> children;
  std::vector<double> leafSize;
};

// Node k hangs under a uniformly chosen earlier node; leaves weigh 1 to 1000. Fixed seed.
Shape randomRecursive(std::uint32_t n) {
  Shape s;
  s.children.resize(n);
  std::mt19937 random(12345);
  for (std::uint32_t k = 1; k < n; ++k)
    s.children[std::uniform_int_distribution<std::uint32_t>(0, k - 1)(random)].push_back(k);
  s.leafSize.resize(n);
  std::uniform_int_distribution<int> size(1, 1000);
  for (std::uint32_t k = 0; k < n; ++k)
    s.leafSize[k] = s.children[k].empty() ? size(random) : 0.0;
  return s;
}

// Every inner node has four children, filled level by level.
Shape quadTree(std::uint32_t n) {
  Shape s;
  s.children.resize(n);
  for (std::uint32_t k = 1; k < n; ++k)
    s.children[(k - 1) / 4].push_back(k);
  s.leafSize.assign(n, 1.0);
  return s;
}

Shape chain(std::uint32_t n) {
  Shape s;
  s.children.resize(n);
  for (std::uint32_t k = 1; k < n; ++k)
    s.children[k - 1].push_back(k);
  s.leafSize.assign(n, 1.0);
  return s;
}

// The shape's nodes in depth-first pre-order.
std::vector<std::uint32_t> preOrder(const Shape &s) {
  std::vector<std::uint32_t> order, stack{0};
  order.reserve(s.children.size());
  while (!stack.empty()) {
    const std::uint32_t v = stack.back();
    stack.pop_back();
    order.push_back(v);
    for (auto it = s.children[v].rbegin(); it != s.children[v].rend(); ++it)
      stack.push_back(*it);
  }
  return order;
}

// The graph a host would build: node ids in creation order of `ids` (shape index -> creation
// rank), leaf sizes in a "viewMetric" property.
struct HostTree {
  std::unique_ptr<kel::Graph> graph;
  kel::DoubleProperty *sizes = nullptr;
  std::vector<kel::node> nodeOf;
};

HostTree buildGraph(const Shape &s, const std::vector<std::uint32_t> &creation) {
  HostTree t;
  t.graph = std::make_unique<kel::Graph>("bench");
  const std::uint32_t n = static_cast<std::uint32_t>(s.children.size());
  t.nodeOf.resize(n);
  std::vector<std::uint32_t> parent(n, ~0u);
  for (std::uint32_t v = 0; v < n; ++v)
    for (std::uint32_t c : s.children[v])
      parent[c] = v;
  // Edges in creation order of their child: siblings keep their order either way.
  for (std::uint32_t v : creation) {
    t.nodeOf[v] = t.graph->addNode();
    if (parent[v] != ~0u)
      t.graph->addEdge(t.nodeOf[parent[v]], t.nodeOf[v]);
  }
  t.sizes = new kel::DoubleProperty(t.graph.get());
  t.graph->attachProperty("viewMetric", t.sizes);
  for (std::uint32_t v : creation)
    if (s.children[v].empty())
      t.sizes->setNodeValue(t.nodeOf[v], s.leafSize[v]);
  return t;
}

// The same tree in flat rows, indexed by graph position (the creation rank).
FlatTree flatten(const Shape &s, const HostTree &t) {
  const std::uint32_t n = static_cast<std::uint32_t>(s.children.size());
  FlatTree f;
  f.childStart.assign(std::size_t(n) + 1, 0);
  f.leafSize.assign(n, 0.0);
  std::vector<std::uint32_t> position(n);
  for (std::uint32_t v = 0; v < n; ++v)
    position[v] = t.graph->nodePosition(t.nodeOf[v]);
  std::vector<std::uint32_t> shapeAt(n);
  for (std::uint32_t v = 0; v < n; ++v)
    shapeAt[position[v]] = v;
  for (std::uint32_t p = 0; p < n; ++p) {
    const std::uint32_t v = shapeAt[p];
    f.childStart[p + 1] = f.childStart[p] + static_cast<std::uint32_t>(s.children[v].size());
    for (std::uint32_t c : s.children[v])
      f.children.push_back(position[c]);
    f.leafSize[p] = s.leafSize[v];
  }
  f.root = position[0];
  return f;
}

// Whether the plug-in's six properties hold exactly the flat results, byte for byte.
bool sameResults(const HostTree &t, const FlatResults &r) {
  kel::Graph &g = *t.graph;
  auto *polygons = dynamic_cast<kel::CoordVectorProperty *>(g.findProperty(POLYGON_PROPERTY));
  auto *paths = dynamic_cast<kel::CoordVectorProperty *>(g.findProperty(LABEL_PATH_PROPERTY));
  auto *sizes = dynamic_cast<kel::DoubleVectorProperty *>(g.findProperty(LABEL_SIZES_PROPERTY));
  auto *layout = dynamic_cast<kel::LayoutProperty *>(g.findProperty(LAYOUT_PROPERTY));
  auto *extents = dynamic_cast<kel::SizeProperty *>(g.findProperty(SIZE_PROPERTY));
  auto *shapes = dynamic_cast<kel::IntegerProperty *>(g.findProperty(SHAPE_PROPERTY));
  if (!polygons || !paths || !sizes || !layout || !extents || !shapes)
    return false;
  const auto same = [](const void *a, const void *b, std::size_t bytes) {
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
  };
  for (kel::node n : g.nodeArray()) {
    const unsigned p = g.nodePosition(n);
    const auto &outline = polygons->nodeValue(n);
    const auto &path = paths->nodeValue(n);
    const auto &labelSizes = sizes->nodeValue(n);
    if (outline.size() != r.outlineStart[p + 1] - r.outlineStart[p] ||
        path.size() != r.labelStart[p + 1] - r.labelStart[p] || labelSizes.size() != path.size())
      return false;
    if (!same(outline.data(), &r.outline[r.outlineStart[p]], outline.size() * sizeof(kel::Coord)) ||
        !same(path.data(), &r.labelPoints[r.labelStart[p]], path.size() * sizeof(kel::Coord)) ||
        !same(labelSizes.data(), &r.labelSizes[r.labelStart[p]],
              labelSizes.size() * sizeof(double)))
      return false;
    const kel::Coord centre = layout->nodeValue(n);
    const kel::Size extent = extents->nodeValue(n);
    if (!same(&centre, &r.centre[p], sizeof centre) ||
        !same(&extent, &r.extent[p], sizeof extent) || shapes->nodeValue(n) != r.shape[p])
      return false;
  }
  return true;
}

// Writes the shape as a nested JSON hierarchy, iteratively (a chain is deep).
void writeJson(const Shape &s, std::FILE *out) {
  struct Open {
    std::uint32_t v;
    std::size_t next;
  };
  std::vector<Open> path{{0, 0}};
  std::fprintf(out, "{\"name\":\"n0\"");
  if (s.children[0].empty())
    std::fprintf(out, ",\"value\":%g}", s.leafSize[0]);
  else
    std::fprintf(out, ",\"children\":[");
  while (!path.empty() && !s.children[0].empty()) {
    Open &top = path.back();
    const auto &kids = s.children[top.v];
    if (top.next == kids.size()) {
      std::fputs("]}", out);
      path.pop_back();
      continue;
    }
    const std::uint32_t c = kids[top.next];
    std::fprintf(out, "%s{\"name\":\"n%u\"", top.next++ ? "," : "", c);
    if (s.children[c].empty()) {
      std::fprintf(out, ",\"value\":%g}", s.leafSize[c]);
    } else {
      std::fputs(",\"children\":[", out);
      path.push_back({c, 0});
    }
  }
  std::fputc('\n', out);
}

// Writes one folded-stacks line per leaf: the names from the root down, then the size.
void writeFolded(const Shape &s, std::FILE *out) {
  std::vector<std::uint32_t> parent(s.children.size(), ~0u);
  for (std::uint32_t v = 0; v < s.children.size(); ++v)
    for (std::uint32_t c : s.children[v])
      parent[c] = v;
  std::vector<std::uint32_t> up;
  for (std::uint32_t v : preOrder(s)) {
    if (!s.children[v].empty())
      continue;
    up.clear();
    for (std::uint32_t a = v; a != ~0u; a = parent[a])
      up.push_back(a);
    for (std::size_t k = up.size(); k-- > 0;)
      std::fprintf(out, "n%u%s", up[k], k ? ";" : "");
    std::fprintf(out, " %g\n", s.leafSize[v]);
  }
}

// Makes the shape a folder tree at `root` (which must not exist): inner nodes are folders,
// leaves files of their size in bytes, holes only (so they take no disk space), each named
// "n<id>". False with errno set when the system refuses.
bool writeFolder(const Shape &s, const std::string &root) {
  std::vector<std::string> path(s.children.size());
  path[0] = root;
  if (::mkdir(root.c_str(), 0755) != 0)
    return false;
  // Parents are made before their children: every child's id is larger than its parent's.
  for (std::uint32_t v = 0; v < s.children.size(); ++v) {
    for (std::uint32_t c : s.children[v]) {
      const std::string at = path[v] + "/n" + std::to_string(c);
      if (!s.children[c].empty()) {
        if (::mkdir(at.c_str(), 0755) != 0)
          return false;
        path[c] = at;
        continue;
      }
      const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0)
        return false;
      const bool sized = ::ftruncate(fd, static_cast<off_t>(s.leafSize[c])) == 0;
      if (::close(fd) != 0 || !sized)
        return false;
    }
    std::string().swap(path[v]);
  }
  return true;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuNow() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line[length] == ':')
      return std::atof(line.c_str() + length + 1) * 1024.0;
  return 0.0;
}

// Waits until the OpenMP threads of the last parallel loop have stopped spinning: under the
// runtime's default wait policy they keep a core busy each for a while after it, which would
// count in the CPU time and the wall time of whatever is timed next.
void settle() {
  std::this_thread::sleep_for(SETTLE_TIME);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Runs the plug-in on the tree as a host does (check, then run); false when it fails. seconds:
// its wall time.
bool runSunBurst(HostTree &tree, double &seconds) {
  kel::DataSet parameters;
  parameters.set<kel::DoubleProperty *>("Leaf size", tree.sizes);
  parameters.set("Real surface", true);
  kel::AlgorithmContext context(tree.graph.get(), &parameters);
  const double t0 = now();
  auto plugin = kel::PluginLister::instance().createPlugin("SunBurst", &context);
  auto *algorithm = dynamic_cast<kel::Algorithm *>(plugin.get());
  std::string reason;
  if (algorithm == nullptr || !algorithm->check(reason) || !algorithm->run()) {
    std::fprintf(stderr, "the SunBurst run failed\n");
    return false;
  }
  seconds = now() - t0;
  return true;
}

// The orders row: the same random tree numbered in pre-order and in creation order, run in
// alternation, so that the ratio of each pair is taken over the same stretch of the machine's
// time; the medians of both and of the pairs' ratios.
int compareOrders(std::uint32_t nodes, int reps) {
  const Shape shape = randomRecursive(nodes);
  const std::vector<std::uint32_t> pre = preOrder(shape);
  std::vector<std::uint32_t> creation(nodes);
  for (std::uint32_t k = 0; k < nodes; ++k)
    creation[k] = k;
  std::vector<double> preTimes, creationTimes, ratios;
  for (int r = 0; r < reps; ++r) {
    double pair[2];
    for (int order = 0; order < 2; ++order) {
      HostTree tree = buildGraph(shape, order == 0 ? pre : creation);
      settle();
      if (!runSunBurst(tree, pair[order]))
        return 1;
      settle();
    }
    preTimes.push_back(pair[0]);
    creationTimes.push_back(pair[1]);
    ratios.push_back(pair[1] / pair[0]);
  }
  const double perNode = 1e9 / nodes;
  std::printf("orders\t%u\t%d\t%.0f\t%.0f\t%.2f\n", nodes, omp_get_max_threads(),
              median(preTimes) * perNode, median(creationTimes) * perNode, median(ratios));
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: sunburst_run_table --tree random-pre|random-creation|quad|chain|"
                       "orders --nodes N [--reps R] [--again] [--header]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  std::string kind;
  std::uint32_t nodes = 0;
  int reps = 0;
  std::string write, outPath;
  bool again = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--again") {
      again = true;
      continue;
    }
    if (a == "--header") {
      std::printf("tree\tnodes\tthreads\trun ns/node\tflat ns/node\trun/flat\trun cpu "
                  "ns/node\tpeak B/node\tteardown ms\tteardown/run\tsame\n");
      return 0;
    }
    if (i + 1 >= argc)
      return usage();
    if (a == "--tree")
      kind = argv[++i];
    else if (a == "--nodes")
      nodes = static_cast<std::uint32_t>(std::atol(argv[++i]));
    else if (a == "--reps")
      reps = std::atoi(argv[++i]);
    else if (a == "--write")
      write = argv[++i];
    else if (a == "--out")
      outPath = argv[++i];
    else
      return usage();
  }
  if (nodes < 1 || (kind != "random-pre" && kind != "random-creation" && kind != "quad" &&
                    kind != "chain" && kind != "orders"))
    return usage();
  if (!write.empty()) {
    const Shape s = kind == "quad"    ? quadTree(nodes)
                    : kind == "chain" ? chain(nodes)
                                      : randomRecursive(nodes);
    if (write == "folder") {
      if (writeFolder(s, outPath))
        return 0;
      std::fprintf(stderr, "cannot make the folder tree %s: %s\n", outPath.c_str(),
                   std::strerror(errno));
      return 1;
    }
    std::FILE *out = std::fopen(outPath.c_str(), "w");
    if (out == nullptr || (write != "json" && write != "folded"))
      return usage();
    if (write == "json")
      writeJson(s, out);
    else
      writeFolded(s, out);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  if (reps <= 0)
    reps = nodes <= 10000 ? 41 : nodes <= 100000 ? 15 : nodes <= 1000000 ? 5 : 3;

  std::string error;
  if (!kel::loadPluginLibrary(SUNBURST_MODULE_PATH, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (kind == "orders")
    return compareOrders(nodes, reps);
  const double baseline = statusBytes("VmRSS");

  Shape shape = kind == "quad"    ? quadTree(nodes)
                : kind == "chain" ? chain(nodes)
                                  : randomRecursive(nodes);
  std::vector<std::uint32_t> creation;
  if (kind == "random-pre") {
    creation = preOrder(shape);
  } else {
    creation.resize(nodes);
    for (std::uint32_t k = 0; k < nodes; ++k)
      creation[k] = k;
  }

  std::vector<double> runTimes, runCpu, flatTimes, ratios, teardowns;
  bool same = true;
  for (int r = 0; r < reps; ++r) {
    HostTree tree = buildGraph(shape, creation);
    FlatTree flat = flatten(shape, tree);

    FlatResults results;
    // Both the flat bound and the run start with the threads of earlier loops asleep.
    settle();
    double t0 = now();
    sunburst_bench::flatLayout(flat, true, results);
    const double flatTime = now() - t0;
    settle();

    double runTime = 0.0;
    if (again) {
      // The results the timed run replaces.
      if (!runSunBurst(tree, runTime))
        return 1;
      settle();
    }
    const double c0 = cpuNow();
    if (!runSunBurst(tree, runTime))
      return 1;
    // Threads the run leaves spinning are its cost too: its CPU time is taken once they sleep.
    settle();
    runCpu.push_back(cpuNow() - c0);
    if (r == 0)
      same = sameResults(tree, results);
    results = FlatResults();
    flat = FlatTree();

    t0 = now();
    tree.graph.reset();
    teardowns.push_back(now() - t0);
    runTimes.push_back(runTime);
    flatTimes.push_back(flatTime);
    ratios.push_back(runTime / flatTime);
  }
  const double peak = statusBytes("VmHWM") - baseline;
  const double perNode = 1e9 / nodes;
  std::printf("%s%s\t%u\t%d\t%.0f\t%.0f\t%.2f\t%.0f\t%.0f\t%.1f\t%.2f\t%s\n", kind.c_str(),
              again ? "-again" : "", nodes, omp_get_max_threads(), median(runTimes) * perNode,
              median(flatTimes) * perNode, median(ratios), median(runCpu) * perNode, peak / nodes,
              median(teardowns) * 1e3, median(teardowns) / median(runTimes), same ? "yes" : "NO");
  return same ? 0 : 3;
}
