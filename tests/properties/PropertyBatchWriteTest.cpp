// setNodeValues and setEdgeValues, and the same values handed over in parts (ValuesInOrder):
// observed, they are the single writes with their notifications in order; unobserved, they
// leave the property as the single writes would.
#include <gtest/gtest.h>

#include "PropertyTestSupport.h"
#include "properties/VectorProperties.h"

namespace {

using kel::Coord;
using kel::node;
using sunburst_test::EventRecorder;
using sunburst_test::Notice;
using sunburst_test::SmallGraph;

std::vector<std::vector<Coord>> outlines(int count) {
  std::vector<std::vector<Coord>> values;
  for (int k = 0; k < count; ++k)
    values.push_back({Coord(float(k), 1.f, 0.f), Coord(2.f, float(k), 0.f)});
  return values;
}

TEST(PropertyBatchWrite, ObservedItIsTheSingleWritesWithTheirNotifications) {
  SmallGraph g;
  kel::CoordVectorProperty p(&g.root, "p");
  EventRecorder recorder;
  p.addObserver(&recorder);
  const std::vector<node> order{g.n[3], g.n[0], g.n[4]};
  std::vector<std::vector<Coord>> values = outlines(3);
  const auto given = values;
  p.setNodeValues(order, values);
  EXPECT_EQ(recorder.events, sunburst_test::concat({sunburst_test::nodeWrite(g.n[3]),
                                                    sunburst_test::nodeWrite(g.n[0]),
                                                    sunburst_test::nodeWrite(g.n[4])}));
  EXPECT_EQ(values, given) << "observed writes copy, so the caller keeps its values";
  for (std::size_t k = 0; k < order.size(); ++k)
    EXPECT_EQ(p.nodeValue(order[k]), given[k]);
  p.removeObserver(&recorder);
}

TEST(PropertyBatchWrite, UnobservedItLeavesWhatTheSingleWritesLeave) {
  SmallGraph g;
  kel::CoordVectorProperty batch(&g.root, "batch"), single(&g.root, "single");
  const std::vector<node> order{g.n[4], g.n[1], g.n[2], node(40), g.n[1]};
  std::vector<std::vector<Coord>> values = outlines(5);
  for (std::size_t k = 0; k < order.size(); ++k)
    single.setNodeValue(order[k], values[k]);
  batch.setNodeValues(order, values);
  EXPECT_EQ(batch.numberOfNonDefaultValuatedNodes(), single.numberOfNonDefaultValuatedNodes());
  for (unsigned id = 0; id <= 40; ++id)
    EXPECT_EQ(batch.nodeValue(node(id)), single.nodeValue(node(id))) << "node " << id;

  kel::DoubleVectorProperty edges(&g.root, "edges");
  std::vector<std::vector<double>> lengths{{1.0}, {2.0, 3.0}};
  edges.setEdgeValues({g.e[2], g.e[0]}, lengths);
  EXPECT_EQ(edges.edgeValue(g.e[2]), std::vector<double>{1.0});
  EXPECT_EQ(edges.edgeValue(g.e[0]), (std::vector<double>{2.0, 3.0}));
  EXPECT_EQ(edges.numberOfNonDefaultValuatedNodes(), 0u);
}

// The values in parts of 2 and 1, observed: each part is written at once, node by node, with
// its notifications, and the caller keeps its values.
TEST(PropertyBatchWrite, PartsObservedAreTheSingleWritesAsTheyCome) {
  SmallGraph g;
  kel::CoordVectorProperty p(&g.root, "p");
  EventRecorder recorder;
  p.addObserver(&recorder);
  const std::vector<node> order{g.n[2], g.n[4], g.n[1]};
  std::vector<std::vector<Coord>> values = outlines(3);
  const auto given = values;
  kel::CoordVectorProperty::ValuesInOrder<node> parts(p, order);
  parts.take(values.data(), 2);
  EXPECT_EQ(recorder.events, sunburst_test::concat({sunburst_test::nodeWrite(g.n[2]),
                                                    sunburst_test::nodeWrite(g.n[4])}));
  parts.take(values.data() + 2, 1);
  parts.finish();
  EXPECT_EQ(recorder.events, sunburst_test::concat({sunburst_test::nodeWrite(g.n[2]),
                                                    sunburst_test::nodeWrite(g.n[4]),
                                                    sunburst_test::nodeWrite(g.n[1])}));
  EXPECT_EQ(values, given);
  for (std::size_t k = 0; k < order.size(); ++k)
    EXPECT_EQ(p.nodeValue(order[k]), given[k]);
  p.removeObserver(&recorder);
}

// Unobserved, parts store nothing before finish() and then what the single writes leave: with
// a repeated node and a node beyond the graph, or with shuffled nodes close together; with a
// default value among them or without; the ids shared or not.
TEST(PropertyBatchWrite, PartsUnobservedLeaveWhatTheSingleWritesLeave) {
  // Node 40 is beyond the graph's five.
  const std::vector<std::vector<unsigned>> orders{{4, 1, 2, 40, 1}, {3, 0, 4, 2, 1}};
  for (const std::vector<unsigned> &ids : orders)
    for (bool withDefault : {false, true})
      for (bool withIds : {false, true}) {
        SCOPED_TRACE(std::string(withDefault ? "with a default value" : "without") +
                     (withIds ? ", ids shared" : "") + ", first node " + std::to_string(ids[0]));
        SmallGraph g;
        const std::vector<node> order(ids.begin(), ids.end());
        kel::CoordVectorProperty parted(&g.root, "parted"), single(&g.root, "single");
        std::vector<std::vector<Coord>> values = outlines(5);
        if (withDefault)
          values[2].clear();
        for (std::size_t k = 0; k < order.size(); ++k)
          single.setNodeValue(order[k], values[k]);
        kel::BatchIndices shared(order);
        kel::CoordVectorProperty::ValuesInOrder<node> parts(parted, order);
        if (withIds) {
          parts.take(values.data(), 3, shared);
          parts.take(values.data() + 3, 2, shared);
        } else {
          parts.take(values.data(), 3);
          parts.take(values.data() + 3, 2);
        }
        EXPECT_EQ(parted.numberOfNonDefaultValuatedNodes(), 0u) << "stored before finish()";
        if (withIds)
          parts.finish(shared);
        else
          parts.finish();
        EXPECT_EQ(parted.numberOfNonDefaultValuatedNodes(),
                  single.numberOfNonDefaultValuatedNodes());
        for (unsigned id = 0; id <= 40; ++id)
          EXPECT_EQ(parted.nodeValue(node(id)), single.nodeValue(node(id))) << "node " << id;
      }
}

// Parts dropped before finish() store nothing and release what they took, the ids shared or
// not.
TEST(PropertyBatchWrite, PartsDroppedStoreNothing) {
  for (bool withIds : {false, true}) {
    SCOPED_TRACE(withIds ? "ids shared" : "ids not shared");
    SmallGraph g;
    kel::DoubleVectorProperty p(&g.root, "p");
    std::vector<std::vector<double>> values{{1.0}, {2.0, 3.0}};
    {
      const std::vector<node> order{g.n[3], g.n[2]};
      kel::BatchIndices ids(order);
      kel::DoubleVectorProperty::ValuesInOrder<node> parts(p, order);
      if (withIds)
        parts.take(values.data(), 2, ids);
      else
        parts.take(values.data(), 2);
    }
    EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 0u);
    EXPECT_EQ(p.nodeValue(g.n[3]), std::vector<double>());
  }
}

} // namespace
