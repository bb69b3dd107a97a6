// Node-indexed arrays, the listening registration of node iterators, and the message streams.
#include "host/FactorIterator.h"
#include "host/Graph.h"
#include "host/StaticProperty.h"
#include "host/Streams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace kel;
using ::testing::HasSubstr;

// Deleting nodes[1] leaves four nodes at positions 0 to 3, with nodes[4] at position 1, so node
// ids and array slots no longer agree.
TEST(NodeStaticProperty, EntriesFollowNodePositionsAfterDeletions) {
  Graph g;
  node nodes[5];
  for (node &n : nodes)
    n = g.addNode();
  g.delNode(nodes[1]); // the last node moves into position 1
  NodeStaticProperty<double> weights(&g, 0.5);
  ASSERT_EQ(weights.size(), 4u);
  // Indexing by node goes through the node's current position and indexing by an unsigned number
  // goes straight to the slot, so nodes[4] and 1u must reach the same entry.
  weights[nodes[4]] = 4;
  weights[nodes[0]] = 1;
  EXPECT_EQ(weights[g.nodePosition(nodes[4])], 4);
  EXPECT_EQ(weights[1u], 4); // nodes[4] took the freed position
  EXPECT_EQ(weights[nodes[2]], 0.5);
  weights.setAll(2);
  EXPECT_EQ(weights[nodes[4]], 2);
  EXPECT_EQ(weights.getGraph(), &g);
}

namespace {

class ProbeIterator : public FactorNodeIterator {
public:
  explicit ProbeIterator(const Graph *g) : FactorNodeIterator(g) {}
  // The iterator yields nothing, because the tests look at registration in the base class and not
  // at traversal.
  node next() override { return node(); }
  bool hasNext() override { return false; }
  Graph *recorded() const { return _parentGraph; }
};

} // namespace

TEST(FactorNodeIterator, ListeningIsCountedOnTheGraphGiven) {
  Graph root;
  Graph *sub = root.addSubGraph();
  ProbeIterator first(sub), second(sub);
  // The base records the parent of the graph given: built on sub, the iterator holds root.
  EXPECT_EQ(first.recorded(), &root);
  first.enableListening(sub);
  second.enableListening(sub);
  // The count belongs to the graph passed to the call, so two iterators give 2 on sub while root,
  // the graph they recorded, stays at 0.
  EXPECT_EQ(sub->listeningIteratorCount(), 2u);
  EXPECT_EQ(root.listeningIteratorCount(), 0u);
  first.disableListening(sub);
  second.disableListening(sub);
  EXPECT_EQ(sub->listeningIteratorCount(), 0u);
  first.enableListening(nullptr); // nothing to register with
}

TEST(FactorNodeIterator, AnUnpairedWithdrawalIsReportedAndIgnored) {
  Graph g;
  ProbeIterator it(&g);
  std::ostringstream errors;
  std::ostream *previous = setErrorStream(&errors);
  // No enableListening came first. An unsigned count lowered from 0 would wrap to a huge number,
  // so the call must leave it at 0 and write a message.
  it.disableListening(&g);
  setErrorStream(previous);
  EXPECT_EQ(g.listeningIteratorCount(), 0u);
  EXPECT_THAT(errors.str(), HasSubstr("not listening"));
}

TEST(Streams, RedirectAndRestore) {
  std::ostringstream err, warn;
  std::ostream *previousError = setErrorStream(&err);
  std::ostream *previousWarning = setWarningStream(&warn);
  error() << "e";
  warning() << "w";
  EXPECT_EQ(err.str(), "e");
  EXPECT_EQ(warn.str(), "w");
  // A setter returns the stream it replaces, and null selects std::cerr again.
  EXPECT_EQ(setErrorStream(nullptr), &err);
  EXPECT_EQ(&error(), &std::cerr);
  EXPECT_EQ(setWarningStream(previousWarning), &warn);
  // err and warn are locals, so the host must stop pointing at them before the test returns.
  setErrorStream(previousError);
  EXPECT_EQ(&warning(), previousWarning);
}
