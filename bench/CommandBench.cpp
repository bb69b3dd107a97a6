// The sunburst command's stages on a 1,000,000-leaf folded-stacks profile: reading and parsing
// the file, building the graph alone, the layout (graph building, plug-in run, reading the
// results back), freeing the laid-out tree, writing the SVG picture and the node table, and all
// of it end to end. Each stage runs a few times on its own; the medians give the split.
#include "FoldedStacks.h"

#include "layout/LayoutDriver.h"
#include "picture/PictureBuilder.h"
#include "read/FoldedReader.h"
#include "read/InputFile.h"
#include "write/OutputSet.h"
#include "write/SvgWriter.h"
#include "write/TsvWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace sunburst_cli {
namespace {

constexpr unsigned LEAVES = 1000000;

// The profile, written once per process to a scratch file removed at exit.
struct Profile {
  Profile() : path("/tmp/sunburst-bench-" + std::to_string(::getpid()) + ".folded") {
    std::ofstream(path, std::ios::binary) << sunburst_bench::foldedStacks(LEAVES);
  }
  ~Profile() {
    std::remove(path.c_str());
    for (const char *suffix : {".svg", ".tsv"})
      std::remove((path + suffix).c_str());
  }
  std::string path;
};
const Profile &profile() {
  static const Profile p;
  return p;
}

bool parse(Hierarchy &out, std::string &error) {
  std::string content;
  return readWholeFile(profile().path, content, error) &&
         readFolded(content, LineSyntax::Folded, profile().path, "profile", out, error);
}

LayoutOptions layoutOptions() {
  LayoutOptions options;
  options.pluginPath = SUNBURST_MODULE_PATH;
  return options;
}

// The profile parsed and laid out once, for the writing stages.
const LaidOutTree &laidOut(std::string &error) {
  static LaidOutTree tree;
  static bool done = false;
  if (!done) {
    Hierarchy h;
    done = parse(h, error) && layOut(std::move(h), layoutOptions(), tree, error);
  }
  return tree;
}

void parseStage(benchmark::State &state) {
  profile();
  for (auto _ : state) {
    Hierarchy h;
    std::string error;
    if (!parse(h, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.counters["nodes"] = h.size();
  }
}

void layoutStage(benchmark::State &state) {
  Hierarchy parsed;
  std::string error;
  if (!parse(parsed, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Hierarchy copy = parsed;
    auto tree = std::make_unique<LaidOutTree>();
    state.ResumeTiming();
    if (!layOut(std::move(copy), layoutOptions(), *tree, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.PauseTiming();
    tree.reset(); // freeing the graph is not part of the layout
    state.ResumeTiming();
  }
}

// Building the graph the plug-in lays out, the part of the layout stage before the plug-in runs.
void graphStage(benchmark::State &state) {
  Hierarchy parsed;
  std::string error;
  if (!parse(parsed, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    GraphForLayout built = buildGraph(parsed);
    benchmark::DoNotOptimize(built.graph.get());
    state.PauseTiming();
    built = GraphForLayout{}; // freeing the graph is not part of building it
    state.ResumeTiming();
  }
}

// Freeing a laid-out tree: the graph with its properties and the hierarchy. The command skips
// this at exit, but a host that lays trees out and drops them pays it.
void teardownStage(benchmark::State &state) {
  Hierarchy parsed;
  std::string error;
  if (!parse(parsed, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<LaidOutTree>();
    if (!layOut(parsed, layoutOptions(), *tree, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.ResumeTiming();
    tree.reset();
  }
}

template <bool SVG> void writeStage(benchmark::State &state) {
  std::string error;
  const LaidOutTree &tree = laidOut(error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string path = profile().path + (SVG ? ".svg" : ".tsv");
  for (auto _ : state) {
    const bool ok = writeOutput(
        path,
        [&](OutputFile &file, std::string &e) {
          if (!SVG)
            return writeTsv(tree, file, e);
          writeSvg(buildPicture(tree, PictureOptions()), SvgOptions(), file);
          return true;
        },
        error);
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::ifstream written(path, std::ios::binary | std::ios::ate);
  state.counters["MB"] = double(written.tellg()) / 1e6;
}

void endToEnd(benchmark::State &state) {
  profile();
  const std::string path = profile().path + ".svg";
  for (auto _ : state) {
    Hierarchy h;
    auto tree = std::make_unique<LaidOutTree>();
    std::string error;
    if (!parse(h, error) || !layOut(std::move(h), layoutOptions(), *tree, error) ||
        !writeOutput(
            path,
            [&](OutputFile &file, std::string &) {
              writeSvg(buildPicture(*tree, PictureOptions()), SvgOptions(), file);
              return true;
            },
            error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}

void stage(benchmark::internal::Benchmark *b) {
  b->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
  b->UseRealTime();
}

BENCHMARK(parseStage)->Apply(stage);
BENCHMARK(graphStage)->Apply(stage);
BENCHMARK(layoutStage)->Apply(stage);
BENCHMARK(teardownStage)->Apply(stage);
BENCHMARK_TEMPLATE(writeStage, true)->Name("writeSvgStage")->Apply(stage);
BENCHMARK_TEMPLATE(writeStage, false)->Name("writeTsvStage")->Apply(stage);
BENCHMARK(endToEnd)->Apply(stage);

} // namespace
} // namespace sunburst_cli
