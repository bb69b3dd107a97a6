// Small helpers of the SunBurst tests: trees from parent lists, polar readings of stored points,
// and a run of the algorithm on a graph with a data set.
#pragma once

#include "sunburst/SunBurst.h"

#include "host/DataSet.h"
#include "host/Graph.h"
#include "host/PluginContext.h"
#include "host/Vector.h"

#include <cmath>
#include <vector>

namespace sunburst_test {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

// Adds one node per entry of `parents` to g; entry i is the index of node i's parent, or -1 for
// the root. Parents must come before their children. Children are added in index order.
inline std::vector<kel::node> buildTree(kel::Graph &g, const std::vector<int> &parents) {
  std::vector<kel::node> nodes;
  nodes.reserve(parents.size());
  for (std::size_t i = 0; i < parents.size(); ++i) {
    nodes.push_back(g.addNode());
    if (parents[i] >= 0)
      g.addEdge(nodes[static_cast<std::size_t>(parents[i])], nodes.back());
  }
  return nodes;
}

inline double radiusOf(const kel::Coord &p) {
  return std::hypot(double(p.x()), double(p.y()));
}
inline double angleOf(const kel::Coord &p) {
  return std::atan2(double(p.y()), double(p.x()));
}
// Difference of two angles brought into (-pi, pi].
inline double angleGap(double a, double b) {
  return std::remainder(a - b, TWO_PI);
}

// Runs SunBurst on g with the data set (may be null).
inline bool runSunBurst(kel::Graph &g, kel::DataSet *dataSet = nullptr) {
  const kel::AlgorithmContext context(&g, dataSet);
  SunBurst sunburst(&context);
  return sunburst.run();
}

} // namespace sunburst_test
