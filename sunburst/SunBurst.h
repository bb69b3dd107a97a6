// The SunBurst algorithm: lays a rooted tree out as a sunburst, every node an annular sector
// around the origin, each level of the tree on the next ring outwards, each node's angular range
// divided among its children in proportion to their summed leaf sizes.
#pragma once

#include "host/Algorithm.h"
#include "host/Element.h"
#include "host/StaticProperty.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kel {
class CoordVectorProperty;
class ThreadTeam;
} // namespace kel
namespace sunburst {
struct RankedTree;
}

// Parameters, read from the data set at every run (an entry of another type counts as absent):
//   "Leaf size"    kel::DoubleProperty*, default none: every leaf weighs MIN_LEAF_WEIGHT; leaf
//                  sizes below it count as MIN_LEAF_WEIGHT, inner nodes' values are ignored.
//   "Real surface" bool, default true: every ring keeps the root ring's area instead of the
//                  same thickness.
// Results, per node, under the names of sunburst/SunBurstResults.h: the sector outline, the
// label path with one size per point, the centre of the outline's bounding box (edges lose
// their bends), its extents (depth 1) and the shape number 50. The label properties may belong
// to an ancestor graph; the other four are always the graph's own, created when missing.
// The class and all its operations are exported by the module.
class [[gnu::visibility("default")]] SunBurst : public kel::Algorithm {
public:
  // Declares the two parameters and the dependency; copies graph, progress and data set from
  // the context when it is not null.
  explicit SunBurst(const kel::PluginContext *context);
  ~SunBurst() override;

  std::string name() const override {
    return "SunBurst";
  }
  std::string group() const override {
    return "Tree";
  }
  std::string author() const override {
    return "Kelvane Team";
  }
  std::string date() const override {
    return "07/01/2011";
  }
  std::string info() const override {
    return "Alpha";
  }
  std::string release() const override {
    return "0.1";
  }
  std::string kelvaneRelease() const override {
    return "5.3.0";
  }

  // True when graph is a rooted tree; otherwise false with "The graph is not a tree" (also
  // when there is no graph). A check that finds a tree takes (or starts) the placement's helper
  // threads for the run to come, which sleep until it; they go back to the host's pool of
  // helpers with the run, the next check or the algorithm.
  bool check(std::string & reason) override;

  // Lays graph out; false, with nothing written, when it is not a tree or there is no graph
  // ("The graph is not a tree" on standard output), when one of the six result names is taken
  // by a property of another type, or when the leaf sizes do not sum to finite weights (one
  // line on kel::error() for each of the last two).
  bool run() override;

  // Completes the subtree weights below n: a leaf keeps its entry, raised to at least
  // MIN_LEAF_WEIGHT; an inner node gets the sum of its children's weights, added in children()
  // order. Post-order, without recursion. Precondition: the subtree of n is a tree.
  void updateSize(kel::node n, kel::NodeStaticProperty<double> & weights);

  // Writes outline and label of n and of its whole subtree, pre-order, without recursion;
  // children tile [startAngle, endAngle] counter-clockwise in children() order, on the next ring
  // outwards. Preconditions: weights complete (updateSize), endAngle >= startAngle. A null
  // polygons, or a label name taken by another type, leaves that result unwritten.
  void layout(kel::node n, double startAngle, double endAngle, double innerRadius,
              double radiusIncr, bool realSurface, kel::NodeStaticProperty<double> &weights,
              kel::CoordVectorProperty *polygons);

private:
  // The ranking that the last check made of graph, handed to the run; a new one when graph is
  // not the one checked or has changed since, made with the threads of `team` (when not null).
  // Null when graph is not a tree.
  std::unique_ptr<sunburst::RankedTree> takeRanking(kel::ThreadTeam * team);

  // The graph that the last check found to be a tree, its structure stamp then and its
  // ranking: a run that follows on the unchanged graph neither tests nor ranks it again.
  // Cleared by every run.
  const kel::Graph *checkedTree_ = nullptr;
  std::uint64_t checkedStamp_ = 0;
  std::unique_ptr<sunburst::RankedTree> checkedRanking_;
  // The placement's team, started by the check for a tree of checkedNodes_ nodes, so that its
  // threads are running once the run has weighed the tree; a run of another size starts its own.
  std::unique_ptr<kel::ThreadTeam> checkedTeam_;
  std::size_t checkedNodes_ = 0;
};

namespace sunburst {
// The help of "Leaf size", a complete HTML document stored as given.
const std::string &leafSizeHelp();
} // namespace sunburst
