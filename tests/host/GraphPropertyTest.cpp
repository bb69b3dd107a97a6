// Properties attached to graphs: lookup through ancestors, replacement and ownership.
#include "StubProperty.h"

#include "host/Graph.h"
#include "host/Streams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace kel;
using sunburst_test::StubProperty;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(GraphProperties, AttachingNamesThePropertyAndKeepsItsGraph) {
  Graph g, other;
  auto *unbound = new StubProperty();
  auto *bound = new StubProperty(nullptr, &other);
  g.attachProperty("a", unbound);
  g.attachProperty("b", bound);
  EXPECT_EQ(unbound->getName(), "a");
  EXPECT_EQ(unbound->getGraph(), nullptr);
  EXPECT_EQ(bound->getGraph(), &other);
  EXPECT_THAT(g.localPropertyNames(), ElementsAre("a", "b"));
}

TEST(GraphProperties, LookupPrefersTheOwnPropertyThenTheNearestAncestor) {
  Graph root;
  Graph *sub = root.addSubGraph();
  Graph *subsub = sub->addSubGraph();
  auto *rootX = new StubProperty(), *subX = new StubProperty(), *rootY = new StubProperty();
  root.attachProperty("x", rootX);
  root.attachProperty("y", rootY);
  sub->attachProperty("x", subX);

  EXPECT_EQ(subsub->findProperty("x"), subX);
  EXPECT_EQ(subsub->findProperty("y"), rootY);
  EXPECT_EQ(root.findProperty("x"), rootX);
  EXPECT_EQ(subsub->findProperty("z"), nullptr);
  EXPECT_EQ(subsub->findProperty("X"), nullptr); // names match exactly

  EXPECT_TRUE(subsub->hasProperty("y"));
  EXPECT_FALSE(subsub->hasLocalProperty("y"));
  EXPECT_TRUE(sub->hasLocalProperty("x"));
  EXPECT_FALSE(root.hasProperty("z"));
}

TEST(GraphProperties, ReattachingUnderATakenNameDeletesTheOldProperty) {
  int destroyed = 0;
  Graph g;
  g.attachProperty("p", new StubProperty(&destroyed));
  auto *second = new StubProperty(&destroyed);
  g.attachProperty("p", second);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(g.findProperty("p"), second);
  EXPECT_THAT(g.localPropertyNames(), ElementsAre("p"));
  g.attachProperty("p", second); // the same property again: kept, not deleted
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(g.findProperty("p"), second);
}

TEST(GraphProperties, AttachingAPropertyTwiceUnderTwoNamesIsRefused) {
  int destroyed = 0;
  std::ostringstream errors;
  std::ostream *previous = setErrorStream(&errors);
  {
    Graph g;
    auto *p = new StubProperty(&destroyed);
    g.attachProperty("first", p);
    g.attachProperty("second", p);
    g.attachProperty("null", nullptr);
    EXPECT_THAT(g.localPropertyNames(), ElementsAre("first"));
    EXPECT_EQ(p->getName(), "first");
  }
  setErrorStream(previous);
  EXPECT_EQ(destroyed, 1); // deleted once, with the graph
  EXPECT_THAT(errors.str(), HasSubstr("second"));
  EXPECT_THAT(errors.str(), HasSubstr("null"));
}

TEST(GraphProperties, DeletingAGraphDeletesItsSubGraphsAndAllTheirProperties) {
  int destroyed = 0;
  auto root = std::make_unique<Graph>();
  Graph *sub = root->addSubGraph();
  Graph *subsub = sub->addSubGraph();
  Graph *kept = root->addSubGraph();
  root->attachProperty("r", new StubProperty(&destroyed));
  sub->attachProperty("s", new StubProperty(&destroyed));
  subsub->attachProperty("ss", new StubProperty(&destroyed));
  kept->attachProperty("k", new StubProperty(&destroyed));

  root->delSubGraph(sub);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(root->findProperty("s"), nullptr);
  EXPECT_NE(kept->findProperty("k"), nullptr);

  root.reset();
  EXPECT_EQ(destroyed, 4);
}
