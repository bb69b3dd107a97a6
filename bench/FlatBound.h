// The flat-array bound of the sunburst layout: the same six results as the SunBurst plug-in, bit
// for bit, computed from a tree held in plain arrays (children in one array, every result in
// one array per kind), with OpenMP wherever nodes are independent. What the plug-in's run costs
// beyond this is the price of the graph, the value stores and their notifications.
#pragma once

#include "host/Types.h"

#include <cstdint>
#include <vector>

namespace sunburst_bench {

// A rooted tree in compressed rows: the children of node i are
// children[childStart[i] .. childStart[i + 1]), in order. leafSize[i] is read for leaves only.
struct FlatTree {
  std::vector<std::uint32_t> childStart; // node count + 1 entries
  std::vector<std::uint32_t> children;
  std::vector<double> leafSize;
  std::uint32_t root = 0;
  std::uint32_t size() const { return static_cast<std::uint32_t>(childStart.size() - 1); }
};

// Every node's results: its outline points outline[outlineStart[i] .. outlineStart[i + 1]),
// its label path and label sizes at labelStart[i] .. labelStart[i + 1], the centre and the
// extent of the outline's bounding box and the shape number.
struct FlatResults {
  std::vector<std::uint64_t> outlineStart;
  std::vector<kel::Coord> outline;
  std::vector<std::uint64_t> labelStart;
  std::vector<kel::Coord> labelPoints;
  std::vector<double> labelSizes;
  std::vector<kel::Coord> centre;
  std::vector<kel::Size> extent;
  std::vector<int> shape;
};

// Lays `tree` out as the plug-in does with its leaf sizes and "Real surface" = realSurface.
void flatLayout(const FlatTree &tree, bool realSurface, FlatResults &out);

} // namespace sunburst_bench
