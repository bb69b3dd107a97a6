// The SunBurst algorithm: declaration of its parameters, the tree check, the run that weighs
// the subtrees, and the pre-order placement of the sectors.
#include "sunburst/SunBurst.h"

#include "host/DataSet.h"
#include "host/Graph.h"
#include "host/Streams.h"
#include "host/ThreadTeam.h"
#include "properties/Properties.h"
#include "properties/VectorProperties.h"
#include "sunburst/PropertyLookup.h"
#include "sunburst/RankedTree.h"
#include "sunburst/SectorGeometry.h"
#include "sunburst/SunBurstResults.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace sunburst;

namespace {

constexpr double ROOT_START_ANGLE = -1.5707963267948966;
constexpr double ROOT_END_ANGLE = 4.71238898038469;
constexpr double ROOT_INNER_RADIUS = 5.0;
constexpr int COMPLEX_POLYGON_SHAPE = 50;
// Sectors a thread should have to place before another one is started: 1250 take about half a
// millisecond, many times what a thread costs to start and join (some 35 us, 75 us of processor
// time), so that a small tree is placed by the calling thread alone; a 10^4-node tree gets 8.
constexpr std::size_t GEOMETRY_GRAIN = 1250;
// Sectors handed to a thread at a time.
constexpr std::size_t GEOMETRY_CHUNK = 256;
// Ranks placed before their results go to the stores: enough for a full team, few enough that
// the block's results are still in the cache when the stores take them.
constexpr std::size_t PLACEMENT_BLOCK = 8192;
// Blocks a tree is placed in at least, down to a chunk each: the stores take a block while the
// team places the later ones, so that of a small tree's results only its last block is written
// after the placement.
constexpr std::size_t PLACEMENT_MIN_BLOCKS = 4;
// Blocks the team may place past the one being written, when nothing observes the writes, for
// a tree of PLACEMENT_MIN_BLOCKS full blocks or more. The writer takes a block in one go, and
// a helper that finds every buffer full sleeps until one is free, which on a virtual machine it
// may notice only some hundred microseconds later: with five blocks of slack the helpers are
// seldom held back (10^6-node runs took 112 against 133 ns/node with one in pre-order, 135
// against 163 in creation order, a 10^5-node one 161 against 185), for some 4 MB of buffers.
constexpr std::size_t PLACEMENT_AHEAD = 5;

const char *const NOT_A_TREE = "The graph is not a tree";

// The first of the six result names that is held by a property of another type than the one
// written into it; null when every one is free or usable.
const char *misTypedResultName(const kel::Graph &graph) {
  if (!propertyNameUsable<kel::CoordVectorProperty>(graph, POLYGON_PROPERTY, false))
    return POLYGON_PROPERTY;
  if (!propertyNameUsable<kel::CoordVectorProperty>(graph, LABEL_PATH_PROPERTY, true))
    return LABEL_PATH_PROPERTY;
  if (!propertyNameUsable<kel::DoubleVectorProperty>(graph, LABEL_SIZES_PROPERTY, true))
    return LABEL_SIZES_PROPERTY;
  if (!propertyNameUsable<kel::LayoutProperty>(graph, LAYOUT_PROPERTY, false))
    return LAYOUT_PROPERTY;
  if (!propertyNameUsable<kel::IntegerProperty>(graph, SHAPE_PROPERTY, false))
    return SHAPE_PROPERTY;
  if (!propertyNameUsable<kel::SizeProperty>(graph, SIZE_PROPERTY, false))
    return SIZE_PROPERTY;
  return nullptr;
}

// Says on kel::error() why the weights cannot be used: a leaf whose size is not a finite
// number, or else a sum that overflowed. Without leaf sizes every leaf weighs the minimum.
void reportNonFiniteWeights(const kel::Graph &graph, const kel::DoubleProperty *leafSize) {
  for (kel::node n : graph.nodeArray()) {
    const double size = leafSize != nullptr ? leafSize->nodeValue(n) : MIN_LEAF_WEIGHT;
    if (graph.childCount(n) == 0 && !std::isfinite(size)) {
      kel::error() << "SunBurst: the leaf size of node " << n.id << " is " << size
                   << ", not a finite number" << std::endl;
      return;
    }
  }
  kel::error() << "SunBurst: the leaf sizes sum to more than the largest double" << std::endl;
}

// The span and ring of a node to be placed.
struct Sector {
  double startAngle;
  double endAngle;
  double innerRadius;
  double radiusIncr;
};

// Whether writes into p may go through the batch path: nothing observes it and it is exactly
// the host's class, so no override of setNodeValue is bypassed. A missing property is not
// written at all.
template <class T> bool quiet(const T *p) {
  return p == nullptr || (typeid(*p) == typeid(T) && p->countObservers() == 0);
}

// Whether the node ids of the ranks seem to ascend with the ranks (ids given in pre-order), by
// a few ranks spread over the tree; true for a tree of fewer nodes than that.
bool idsFollowRanks(const RankedTree &t) {
  constexpr std::size_t SAMPLES = 64;
  if (t.size() < SAMPLES)
    return true;
  for (std::size_t j = 1; j < SAMPLES; ++j)
    if (t.order[(j - 1) * t.size() / SAMPLES].id > t.order[j * t.size() / SAMPLES].id)
      return false;
  return true;
}

// Trees of this many ranks or more have their weights summed and their sectors spanned on the
// run's team, when it has helpers: the ranks are cut into whole subtrees of at most SUBTREE_GRAIN
// ranks, each of which depends on its root alone, below the few ranks whose subtrees are larger.
constexpr std::size_t SHARED_SUBTREES_FROM = std::size_t(1) << 17;
constexpr std::size_t SUBTREE_GRAIN = 8192;

// The ranks of a pre-order cut into a skeleton and whole subtrees: the skeleton holds, in rank
// order, the ranks whose subtrees have more than `grain` ranks (the root's first); every other
// rank lies in exactly one subtree [first, end) whose root's parent is in the skeleton, listed
// in rank order. Subtrees are grouped into pieces of consecutive ones, each piece ending once it
// holds `grain` ranks or more, or where the subtrees end.
struct SubtreeSplit {
  std::vector<std::size_t> skeleton;
  std::vector<std::pair<std::size_t, std::size_t>> subtrees;
  // Piece p is subtrees[pieceStart[p], pieceStart[p + 1]).
  std::vector<std::size_t> pieceStart;
  std::size_t pieces() const { return pieceStart.size() - 1; }
};

SubtreeSplit splitSubtrees(const RankedTree &t, std::size_t grain) {
  SubtreeSplit split;
  split.pieceStart.push_back(0);
  std::size_t inPiece = 0;
  for (std::size_t k = 0; k < t.size();) {
    const std::size_t size = t.subtreeSize[k];
    if (size > grain) {
      split.skeleton.push_back(k);
      ++k; // its first child
      continue;
    }
    split.subtrees.emplace_back(k, k + size);
    inPiece += size;
    if (inPiece >= grain) {
      split.pieceStart.push_back(split.subtrees.size());
      inPiece = 0;
    }
    k += size; // past its subtree
  }
  if (split.pieceStart.back() != split.subtrees.size())
    split.pieceStart.push_back(split.subtrees.size());
  return split;
}

// Whether a tree of `count` ranks is cut into subtrees for `team` (null: no team).
bool sharesSubtrees(const kel::ThreadTeam *team, std::size_t count) {
  return team != nullptr && team->hasHelpers() && count >= SHARED_SUBTREES_FROM;
}

// The pieces of `split` shared out on `team`: fn(first, last) for runs of consecutive pieces,
// [first, last) being the rank ranges of their subtrees, in rank order.
template <class Fn>
void forEachPieceRunOn(kel::ThreadTeam *team, const SubtreeSplit &split, const Fn &fn) {
  kel::forEachChunkOn(team, split.pieces(), 1, [&](std::size_t begin, std::size_t end) {
    fn(split.subtrees.data() + split.pieceStart[begin],
       split.subtrees.data() + split.pieceStart[end]);
  });
}

// The complete weight of every rank: a leaf leafValue(its node), raised to the smallest leaf
// weight, an inner node the sum of its children's, added in children() order (what the
// post-order walk of updateSize adds, in the same order). The leaves are weighed first, on the
// threads of `team` when it is not null, then the sums are made: on the calling thread, or for
// a tree that sharesSubtrees, subtree by subtree on the team and then the skeleton.
// leafValue returns a reference into where the values lie, and must be safe to call from several
// threads at once; unless the ids follow the ranks, each leaf's is asked for some ranks ahead,
// so that reading the leaves' values in rank order, one miss each, overlaps the misses.
template <class LeafValue>
std::vector<double> rankWeights(const RankedTree &t, const LeafValue &leafValue,
                                kel::ThreadTeam *team) {
  constexpr std::size_t FETCH_AHEAD = 16;
  constexpr std::size_t LEAF_CHUNK = 32768;
  const bool fetch = !idsFollowRanks(t);
  std::vector<double> w(t.size());
  const auto weighLeaves = [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      if (fetch && k + FETCH_AHEAD < end && t.childCount[k + FETCH_AHEAD] == 0)
        __builtin_prefetch(&leafValue(t.order[k + FETCH_AHEAD]));
      if (t.childCount[k] == 0) {
        const double leaf = leafValue(t.order[k]);
        w[k] = leaf < MIN_LEAF_WEIGHT ? MIN_LEAF_WEIGHT : leaf;
      }
    }
  };
  kel::forEachChunkOn(team, t.size(), LEAF_CHUNK, weighLeaves);
  // Children have later ranks: going down the ranks sums every child before its parent.
  const auto sumRanks = [&](std::size_t first, std::size_t end) {
    for (std::size_t k = end; k-- > first;) {
      if (t.childCount[k] == 0)
        continue;
      double sum = 0.0;
      t.forEachChild(k, [&](std::size_t c) { sum = sum + w[c]; });
      w[k] = sum;
    }
  };
  if (!sharesSubtrees(team, t.size())) {
    sumRanks(0, t.size());
    return w;
  }
  // The subtrees first, each on its own; then the skeleton, whose children are done by then.
  const SubtreeSplit split = splitSubtrees(t, SUBTREE_GRAIN);
  forEachPieceRunOn(team, split, [&](const auto *first, const auto *last) {
    for (const auto *subtree = first; subtree != last; ++subtree)
      sumRanks(subtree->first, subtree->second);
  });
  for (std::size_t j = split.skeleton.size(); j-- > 0;)
    sumRanks(split.skeleton[j], split.skeleton[j] + 1);
  return w;
}

// One block of placed sectors: the outlines and labels of the ranks [first, first + count), at
// their offsets from first. The placement reuses it for the next block once the writer has had
// it, so that the results pass through the same few megabytes on their way to the stores.
struct PlacedBlock {
  std::size_t first = 0;
  std::size_t count = 0;
  std::vector<std::vector<kel::Coord>> outlines;
  std::vector<std::vector<kel::Coord>> labelPoints;
  std::vector<std::vector<double>> labelSizes;
  // The outlines' bounding boxes, when taken.
  std::vector<kel::Coord> centres;
  std::vector<kel::Size> extents;
};

// Where the placement leaves the centre and extents of each outline's bounding box: at the
// node's position in graph. No boxes are taken when centres is null. A block's boxes are taken
// in rank order and moved to their positions after each chunk of its geometry, in a loop of their
// own where the jumps to positions that do not follow the ranks overlap, instead of stalling the
// geometry one jump at a time.
struct BoxSlots {
  const kel::Graph *graph;
  kel::Coord *centres;
  kel::Size *extents;
};

// The centre and extents of the bounding box of an outline's points, in single precision.
void boundingBox(const PointBounds &bounds, kel::Coord &centre, kel::Size &extent) {
  const kel::Coord &low = bounds.low;
  const kel::Coord &high = bounds.high;
  centre = (low + high) * 0.5f;
  extent = kel::Size(high.x() - low.x(), high.y() - low.y(), 1.0f);
}

// The angular range of a node and the depth of its ring below the first node's.
struct Span {
  double startAngle;
  double endAngle;
  unsigned int depth;
};

// The rings from the first node's outwards, one per depth: every node of a depth has the ring
// its parent's ring leads to, so each is computed once.
class Rings {
public:
  Rings(const Sector &first, bool realSurface)
      : rings_{{first.innerRadius, first.radiusIncr}}, realSurface_(realSurface) {}
  // Makes the ring at `depth` known. Precondition: every shallower ring is known.
  void reach(unsigned int depth) {
    if (depth < rings_.size())
      return;
    const auto [inner, incr] = rings_.back();
    const double nextInner = inner + incr + radiusSpace;
    rings_.emplace_back(nextInner, nextRingThickness(inner, incr, nextInner, realSurface_));
  }
  // The inner radius and thickness of a known ring.
  const std::pair<double, double> &operator[](unsigned int depth) const { return rings_[depth]; }
  // How many rings are known. Every ring follows from the first alone, so two Rings from the
  // same first ring agree on the rings both know.
  std::size_t known() const { return rings_.size(); }

private:
  std::vector<std::pair<double, double>> rings_;
  bool realSurface_;
};

// The ranges of ranks [0, count) in parts of RANGES_PART ranks, so that the ranges can go part
// by part as the placement writes its blocks. Parts are large: every part handed back to the
// system stops every thread of the process a moment, which a part per block made cost a tenth
// of the run.
class RankSpans {
public:
  explicit RankSpans(std::size_t count) : count_(count), parts_((count + PART - 1) / PART) {
    for (std::size_t p = 0; p < parts_.size(); ++p)
      parts_[p].reset(new Span[std::min(PART, count - p * PART)]);
  }
  Span &operator[](std::size_t k) { return parts_[k / PART][k % PART]; }
  const Span &operator[](std::size_t k) const { return parts_[k / PART][k % PART]; }
  // Frees the part that ends with rank k - 1 when k ends one: ranks below k are read no more.
  void readUpTo(std::size_t k) {
    if (k % PART == 0 || k == count_)
      parts_[(k - 1) / PART].reset();
  }

private:
  // Ranks a part holds: a whole number of placement blocks, and more than a tree whose blocks
  // are smaller than PLACEMENT_BLOCK has.
  static constexpr std::size_t PART = 32 * PLACEMENT_BLOCK;

  std::size_t count_;
  std::vector<std::unique_ptr<Span[]>> parts_;
};

// The sector range of every rank and the rings they lie on: what the geometry of each node
// depends on, and all it depends on.
struct SectorSpans {
  RankSpans spans;
  Rings rings;
};

// Sets the ranges of the children of rank k from k's, each child taking its share of k's range
// by weight, in children order, on the ring after k's, which `rings` is made to know.
void spanChildren(const RankedTree &t, const std::vector<double> &weight, std::size_t k,
                  RankSpans &spans, Rings &rings) {
  const Span s = spans[k];
  if (t.childCount[k] == 0)
    return;
  rings.reach(s.depth + 1);
  const double anglePerWeight = (s.endAngle - s.startAngle) / weight[k];
  double angle = s.startAngle;
  t.forEachChild(k, [&](std::size_t c) {
    const double share = weight[c] * anglePerWeight;
    spans[c] = Span{angle, share + angle, s.depth + 1};
    angle = angle + share;
  });
}

// Sector ranges in pre-order (a parent's before its children's): each child takes its share of
// its parent's range, by weight, in children order. A tree of SHARED_SUBTREES_FROM ranks or
// more is spanned on `team`, when it has helpers: the skeleton of its split first, on the calling
// thread, then its subtrees, each from the range its root was given, every thread with the
// rings of its own that it reaches (the deepest ones are kept).
SectorSpans spanSectors(const RankedTree &t, const std::vector<double> &weight, const Sector &first,
                        bool realSurface, kel::ThreadTeam *team = nullptr) {
  const std::size_t count = t.size();
  SectorSpans placed{RankSpans(count), Rings(first, realSurface)};
  RankSpans &spans = placed.spans;
  Rings &rings = placed.rings;
  spans[0] = Span{first.startAngle, first.endAngle, 0};
  if (!sharesSubtrees(team, count)) {
    for (std::size_t k = 0; k < count; ++k)
      spanChildren(t, weight, k, spans, rings);
    return placed;
  }
  const SubtreeSplit split = splitSubtrees(t, SUBTREE_GRAIN);
  for (std::size_t k : split.skeleton)
    spanChildren(t, weight, k, spans, rings);
  std::mutex deepest;
  forEachPieceRunOn(team, split, [&](const auto *first, const auto *last) {
    Rings own = [&] {
      const std::lock_guard<std::mutex> lock(deepest);
      return rings;
    }();
    for (const auto *subtree = first; subtree != last; ++subtree)
      for (std::size_t k = subtree->first; k < subtree->second; ++k)
        spanChildren(t, weight, k, spans, own);
    const std::lock_guard<std::mutex> lock(deepest);
    if (own.known() > rings.known())
      rings = std::move(own);
  });
  return placed;
}

// The ranks of a placement block for a tree of `count` nodes: PLACEMENT_BLOCK, or for a tree of
// fewer than PLACEMENT_MIN_BLOCKS such blocks, whole chunks enough for PLACEMENT_MIN_BLOCKS.
std::size_t placementBlock(std::size_t count) {
  const std::size_t blockChunks =
      (count + PLACEMENT_MIN_BLOCKS * GEOMETRY_CHUNK - 1) / (PLACEMENT_MIN_BLOCKS * GEOMETRY_CHUNK);
  return std::min(PLACEMENT_BLOCK, std::max<std::size_t>(1, blockChunks) * GEOMETRY_CHUNK);
}

// Blocks the team may place past the one being written for a tree of `count` nodes, when nothing
// observes the writes: every block of a tree below PLACEMENT_MIN_BLOCKS full blocks, whose
// buffers are small enough to be held at once, so that no thread waits for the writer to hand
// a buffer back and then for the system to wake it; PLACEMENT_AHEAD for a larger tree.
std::size_t placementAhead(std::size_t count) {
  return count < PLACEMENT_MIN_BLOCKS * PLACEMENT_BLOCK ? PLACEMENT_MIN_BLOCKS - 1
                                                        : PLACEMENT_AHEAD;
}

// The team that places the sectors of a tree of `count` nodes.
unsigned int placementTeam(std::size_t count) {
  return kel::teamFor(count, GEOMETRY_GRAIN);
}

// Every rank's geometry, which depends on its own range only, block by block of ranks by `team`
// (of placementTeam(order.size()) threads), each block handed to write(PlacedBlock &) on the
// calling thread in rank order; order[k] is the node of rank k. Up to `ahead` blocks past the one
// being written are computed meanwhile: 0 unless the writes observe nothing, since the team reads
// the graph while observers could change it. The ranges go part by part as the blocks are written.
template <class Write>
void placeSectors(kel::ThreadTeam &team, const std::vector<kel::node> &order, SectorSpans placed,
                  const BoxSlots &boxes, std::size_t ahead, Write &&write) {
  const std::size_t count = order.size();
  RankSpans &spans = placed.spans;
  const Rings &rings = placed.rings;

  const std::size_t blockSize = placementBlock(count);
  // Block b is placed in buffers[b % buffers.size()], which the writer has had before; each is
  // as large as the first block it holds, the last block of a small tree no larger than it is.
  const bool takeBoxes = boxes.centres != nullptr;
  const std::size_t blocks = count / blockSize + (count % blockSize != 0);
  std::vector<PlacedBlock> buffers(std::min(ahead + 1, blocks));
  for (std::size_t b = 0; b < buffers.size(); ++b) {
    PlacedBlock &buffer = buffers[b];
    buffer.outlines.resize(std::min(count - b * blockSize, blockSize));
    buffer.labelPoints.resize(buffer.outlines.size());
    buffer.labelSizes.resize(buffer.outlines.size());
    if (takeBoxes) {
      buffer.centres.resize(buffer.outlines.size());
      buffer.extents.resize(buffer.outlines.size());
    }
  }
  const auto sectorOf = [&](std::size_t k) {
    const Span &span = spans[k];
    const auto [innerRadius, radiusIncr] = rings[span.depth];
    return Sector{span.startAngle, span.endAngle, innerRadius, radiusIncr};
  };
  // A chunk's results are made one kind after the other (outlines, label points, label sizes),
  // so that each kind's heap blocks lie together where the thread allocates. Each store frees
  // its own values in the order it took them; it then frees one stretch of memory after
  // another, which costs the allocator far less than every third block of each stretch.
  const auto placeRange = [&](std::size_t begin, std::size_t end) {
    PlacedBlock &block = buffers[begin / blockSize % buffers.size()];
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t j = k % blockSize;
      const Sector s = sectorOf(k);
      block.outlines[j] = sectorOutline(s.startAngle, s.endAngle, s.innerRadius, s.radiusIncr);
      if (takeBoxes)
        boundingBox(pointBounds(block.outlines[j]), block.centres[j], block.extents[j]);
    }
    // The sizes wait in one array (labelEnds[k - begin] ends those of k) while the points go.
    std::vector<double> sizes;
    sizes.reserve(21 * (end - begin)); // an arc label's usual count at most, for each
    std::vector<std::size_t> labelEnds(end - begin);
    for (std::size_t k = begin; k < end; ++k) {
      const Sector s = sectorOf(k);
      appendSectorLabel(s.startAngle, s.endAngle, s.innerRadius, s.radiusIncr,
                        block.labelPoints[k % blockSize], sizes);
      labelEnds[k - begin] = sizes.size();
    }
    std::size_t from = 0;
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t to = labelEnds[k - begin];
      block.labelSizes[k % blockSize].assign(sizes.begin() + static_cast<std::ptrdiff_t>(from),
                                             sizes.begin() + static_cast<std::ptrdiff_t>(to));
      from = to;
    }
    for (std::size_t k = begin; k < end && takeBoxes; ++k) {
      const unsigned int slot = boxes.graph->nodePosition(order[k]);
      boxes.centres[slot] = block.centres[k % blockSize];
      boxes.extents[slot] = block.extents[k % blockSize];
    }
  };
  const auto writeBlock = [&](std::size_t b) {
    PlacedBlock &block = buffers[b % buffers.size()];
    block.first = b * blockSize;
    block.count = std::min(blockSize, count - block.first);
    // The team has placed the block: its ranges are read no more.
    spans.readUpTo(block.first + block.count);
    write(block);
  };
  // The team's helpers go back to the pool with the loop; a failure on any thread is thrown here
  // after it.
  team.forEachBlockInOrder(count, blockSize, GEOMETRY_CHUNK, ahead, placeRange, writeBlock);
}

// Writes the placed outlines and labels in pre-order, block after block. While nothing
// observes the three properties (and they are exactly the host's classes) the values are moved
// into their stores and stored as whole pre-orders by finish(); otherwise they are written one
// node at a time as the blocks come, the label properties looked up at every node.
class SectorWriter {
public:
  SectorWriter(kel::Graph &graph, const std::vector<kel::node> &order,
               kel::CoordVectorProperty *polygons)
      : graph_(graph), order_(order), polygons_(polygons) {
    if (!quiet(polygons))
      return;
    // Unobserved, the polygons cannot tell that the label properties are made before the
    // root's outline is written rather than after.
    kel::CoordVectorProperty *paths =
        sharedProperty<kel::CoordVectorProperty>(graph, labelPathsName_);
    kel::DoubleVectorProperty *sizes =
        sharedProperty<kel::DoubleVectorProperty>(graph, labelSizesName_);
    if (!quiet(paths) || !quiet(sizes))
      return;
    if (polygons != nullptr)
      outlines_.emplace(*polygons, order);
    if (paths != nullptr)
      labelPoints_.emplace(*paths, order);
    if (sizes != nullptr)
      labelSizes_.emplace(*sizes, order);
    // The three stores take their values at the same ids.
    ids_.emplace(order);
    batch_ = true;
  }

  // Whether the values go to the stores unobserved (the batch path).
  bool batch() const { return batch_; }

  // Writes one block; blocks come in rank order.
  void write(PlacedBlock &block) {
    if (batch_) {
      if (outlines_)
        outlines_->take(block.outlines.data(), block.count, *ids_);
      if (labelPoints_)
        labelPoints_->take(block.labelPoints.data(), block.count, *ids_);
      if (labelSizes_)
        labelSizes_->take(block.labelSizes.data(), block.count, *ids_);
      return;
    }
    for (std::size_t j = 0; j < block.count; ++j) {
      const kel::node n = order_[block.first + j];
      if (polygons_ != nullptr)
        polygons_->setNodeValue(n, block.outlines[j]);
      kel::CoordVectorProperty *paths =
          sharedProperty<kel::CoordVectorProperty>(graph_, labelPathsName_);
      kel::DoubleVectorProperty *sizes =
          sharedProperty<kel::DoubleVectorProperty>(graph_, labelSizesName_);
      if (paths != nullptr)
        paths->setNodeValue(n, block.labelPoints[j]);
      if (sizes != nullptr)
        sizes->setNodeValue(n, block.labelSizes[j]);
    }
  }

  // Stores what the batch took. True when the batch wrote everything, so that the placement's
  // boxes stand for the stored outlines; false when the writes went node by node.
  bool finish() {
    if (!batch_)
      return false;
    if (outlines_)
      outlines_->finish(*ids_);
    if (labelPoints_)
      labelPoints_->finish(*ids_);
    if (labelSizes_)
      labelSizes_->finish(*ids_);
    // The ids are read no more: their memory goes back before the run's last writes.
    ids_.reset();
    return true;
  }

private:
  kel::Graph &graph_;
  const std::vector<kel::node> &order_;
  kel::CoordVectorProperty *polygons_;
  const std::string labelPathsName_{LABEL_PATH_PROPERTY};
  const std::string labelSizesName_{LABEL_SIZES_PROPERTY};
  bool batch_ = false;
  // The ids of the order and the index work of the stores, done as the blocks come.
  std::optional<kel::BatchIndices> ids_;
  std::optional<kel::CoordVectorProperty::ValuesInOrder<kel::node>> outlines_;
  std::optional<kel::CoordVectorProperty::ValuesInOrder<kel::node>> labelPoints_;
  std::optional<kel::DoubleVectorProperty::ValuesInOrder<kel::node>> labelSizes_;
};

} // namespace

namespace sunburst {

const std::string &leafSizeHelp() {
  static const std::string help =
      "<!DOCTYPE html><html><head><style type=\"text/css\">"
      ".body { font-family: \"Segoe UI\", Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", "
      "\"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", sans-serif; }"
      "    .paramtable { width: 100%; border: 0px; "
      "border-bottom: 1px solid #C9C9C9; padding: 5px; }"
      "    .help { font-style: italic; font-size: 90%; }"
      "    .b { padding-left: 5px; }"
      "</style></head><body>"
      "<table border=\"0\" class=\"paramtable\">"
      "<tr><td><b>type</b><td class=\"b\">DoubleProperty</td></tr>"
      "<tr><td><b>default</b><td class=\"b\">none</td></tr>"
      "</table>"
      "<p class=\"help\">Input size of tree leaves.</p>"
      "</body></html>";
  return help;
}

} // namespace sunburst

SunBurst::SunBurst(const kel::PluginContext *context) : kel::Algorithm(context) {
  parameters.add<kel::DoubleProperty>("Leaf size", leafSizeHelp(), "none", false, kel::IN_PARAM,
                                      "");
  parameters.add<bool>("Real surface", "", "true", false, kel::IN_PARAM, "");
  addDependency("2D - Complex Polygon", "1.0");
}

SunBurst::~SunBurst() = default;

bool SunBurst::check(std::string &reason) {
  reason.clear();
  checkedTree_ = nullptr;
  checkedTeam_.reset();
  // Started before the tree is ranked, the threads start one another while it is.
  if (graph != nullptr) {
    checkedNodes_ = graph->nodeCount();
    checkedTeam_ = std::make_unique<kel::ThreadTeam>(placementTeam(checkedNodes_));
  }
  auto ranking = std::make_unique<RankedTree>();
  if (rankTree(graph, *ranking, checkedTeam_.get())) {
    checkedTree_ = graph;
    checkedStamp_ = graph->structureStamp();
    checkedRanking_ = std::move(ranking);
    return true;
  }
  checkedRanking_.reset();
  checkedTeam_.reset();
  reason = NOT_A_TREE;
  return false;
}

std::unique_ptr<RankedTree> SunBurst::takeRanking(kel::ThreadTeam *team) {
  std::unique_ptr<RankedTree> ranking = std::move(checkedRanking_);
  const bool checked =
      graph != nullptr && graph == checkedTree_ && graph->structureStamp() == checkedStamp_;
  checkedTree_ = nullptr;
  if (ranking != nullptr && checked)
    return ranking;
  ranking = std::make_unique<RankedTree>();
  if (!rankTree(graph, *ranking, team))
    return nullptr;
  return ranking;
}

bool SunBurst::run() {
  // The check's team gives its helpers back with the run, whatever its end.
  std::unique_ptr<kel::ThreadTeam> team = std::move(checkedTeam_);
  // Started by the check or now, the placement's threads help rank the tree (when the check has
  // not) and weigh its leaves, and are running by the time the spans are known.
  if (graph != nullptr && (team == nullptr || checkedNodes_ != graph->nodeCount()))
    team = std::make_unique<kel::ThreadTeam>(placementTeam(graph->nodeCount()));
  std::unique_ptr<RankedTree> ranking = takeRanking(team.get());
  if (ranking == nullptr) {
    std::cout << NOT_A_TREE << std::endl;
    return false;
  }
  RankedTree &tree = *ranking;
  // Refused before anything is written, so a refusal leaves the graph as it was.
  if (const char *name = misTypedResultName(*graph)) {
    kel::error() << "SunBurst: property \"" << name << "\" holds values of type \""
                 << graph->findProperty(name)->getTypename()
                 << "\", not the type SunBurst writes there; nothing was laid out" << std::endl;
    return false;
  }

  kel::DoubleProperty *leafSize = nullptr;
  bool realSurface = true;
  if (dataSet != nullptr) {
    dataSet->get("Leaf size", leafSize);
    dataSet->get("Real surface", realSurface);
  }
  // Only the leaves' sizes are read.
  std::vector<double> weight =
      leafSize != nullptr
          ? rankWeights(
                tree, [leafSize](kel::node n) -> const double & { return leafSize->nodeValue(n); },
                team.get())
          : rankWeights(
                tree, [](kel::node) -> const double & { return MIN_LEAF_WEIGHT; }, team.get());
  if (!std::isfinite(weight[0])) {
    reportNonFiniteWeights(*graph, leafSize);
    return false;
  }
  SectorSpans spans =
      spanSectors(tree, weight,
                  Sector{ROOT_START_ANGLE, ROOT_END_ANGLE, ROOT_INNER_RADIUS, DEFAULT_RADIUS_INCR},
                  realSurface, team.get());
  // From here on only the ranks' nodes are read: the weights and the shape of the ranking go
  // before the results take their memory.
  std::vector<double>().swap(weight);
  std::vector<unsigned int>().swap(tree.childCount);
  std::vector<unsigned int>().swap(tree.subtreeSize);

  kel::CoordVectorProperty *polygons =
      localProperty<kel::CoordVectorProperty>(*graph, POLYGON_PROPERTY);
  // Boxes by node position, the order of the node pass.
  const std::vector<kel::node> &nodes = graph->nodeArray();
  std::vector<kel::Coord> centres(nodes.size());
  std::vector<kel::Size> sizes(nodes.size());
  SectorWriter writer(*graph, tree.order, polygons);
  placeSectors(*team, tree.order, std::move(spans), BoxSlots{graph, centres.data(), sizes.data()},
               writer.batch() ? placementAhead(tree.size()) : 0,
               [&writer](PlacedBlock &block) { writer.write(block); });
  const bool boxesKnown = writer.finish();
  ranking.reset();

  kel::LayoutProperty *positions = localProperty<kel::LayoutProperty>(*graph, LAYOUT_PROPERTY);
  positions->setAllEdgeValue(std::vector<kel::Coord>());
  kel::IntegerProperty *shapes = localProperty<kel::IntegerProperty>(*graph, SHAPE_PROPERTY);
  kel::SizeProperty *extents = localProperty<kel::SizeProperty>(*graph, SIZE_PROPERTY);

  // The node pass, in allNodes() order.
  if (boxesKnown && quiet(positions) && quiet(extents) && quiet(shapes)) {
    // Each array goes once its store has it, before the next store takes its memory.
    positions->setNodeValues(nodes, centres);
    std::vector<kel::Coord>().swap(centres);
    extents->setNodeValues(nodes, sizes);
    std::vector<kel::Size>().swap(sizes);
    std::vector<int> shapeNumbers(nodes.size(), COMPLEX_POLYGON_SHAPE);
    shapes->setNodeValues(nodes, shapeNumbers);
    return true;
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const kel::node n = nodes[i];
    // Read back when observers may have changed an outline after it was written.
    if (!boxesKnown)
      boundingBox(pointBounds(polygons->nodeValue(n)), centres[i], sizes[i]);
    positions->setNodeValue(n, centres[i]);
    extents->setNodeValue(n, sizes[i]);
    shapes->setNodeValue(n, COMPLEX_POLYGON_SHAPE);
  }
  return true;
}

void SunBurst::updateSize(kel::node n, kel::NodeStaticProperty<double> &weights) {
  const RankedTree tree = rankSubtree(*graph, n);
  const std::vector<double> weight = rankWeights(
      tree, [&weights](kel::node leaf) -> const double & { return weights[leaf]; }, nullptr);
  for (std::size_t k = 0; k < tree.size(); ++k)
    weights[tree.order[k]] = weight[k];
}

void SunBurst::layout(kel::node n, double startAngle, double endAngle, double innerRadius,
                      double radiusIncr, bool realSurface, kel::NodeStaticProperty<double> &weights,
                      kel::CoordVectorProperty *polygons) {
  const RankedTree tree = rankSubtree(*graph, n);
  std::vector<double> weight(tree.size());
  for (std::size_t k = 0; k < tree.size(); ++k)
    weight[k] = weights[tree.order[k]];
  SectorWriter writer(*graph, tree.order, polygons);
  kel::ThreadTeam team(placementTeam(tree.size()));
  placeSectors(
      team, tree.order,
      spanSectors(tree, weight, Sector{startAngle, endAngle, innerRadius, radiusIncr}, realSurface),
      BoxSlots{graph, nullptr, nullptr}, writer.batch() ? placementAhead(tree.size()) : 0,
      [&writer](PlacedBlock &block) { writer.write(block); });
  writer.finish();
}
