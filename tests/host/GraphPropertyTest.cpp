// Properties attached to graphs: lookup through ancestors, replacement and ownership.
#include "StubProperty.h"
#include "support/AllocationFailure.h"

#include "host/Graph.h"
#include "host/Streams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <sstream>

using namespace kel;
using sunburst_test::StubProperty;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Attaching sets the name and leaves the graph pointer alone: a property built without a graph
// still answers null, and one built for `other` still answers `other` although g now holds it.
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

// The search starts at the graph itself and climbs. From subsub, "x" stops at sub, whose property
// hides the root's, while "y" is met only at the root.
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

  // hasProperty climbs like findProperty; hasLocalProperty looks at the graph's own entries alone.
  EXPECT_TRUE(subsub->hasProperty("y"));
  EXPECT_FALSE(subsub->hasLocalProperty("y"));
  EXPECT_TRUE(sub->hasLocalProperty("x"));
  EXPECT_FALSE(root.hasProperty("z"));
}

// Both stubs count into the same variable, so 1 after the second attach means that the old
// property went and the new one stayed.
TEST(GraphProperties, ReattachingUnderATakenNameDeletesTheOldProperty) {
  int destroyed = 0;
  Graph g;
  g.attachProperty("p", new StubProperty(&destroyed));
  auto *second = new StubProperty(&destroyed);
  g.attachProperty("p", second);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(g.findProperty("p"), second);
  EXPECT_THAT(g.localPropertyNames(), ElementsAre("p"));
  // Attaching the pointer already held must not take the replacement path: deleting the "old"
  // property here would leave the entry pointing at freed memory.
  g.attachProperty("p", second); // the same property again: kept, not deleted
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(g.findProperty("p"), second);
}

TEST(GraphProperties, DeletingALocalPropertyKeepsTheOthersAndTheAncestors) {
  int destroyed = 0;
  Graph root;
  Graph *sub = root.addSubGraph();
  root.attachProperty("x", new StubProperty(&destroyed));
  auto *subX = new StubProperty(&destroyed);
  sub->attachProperty("a", new StubProperty(&destroyed));
  // "x" goes in between "a" and "b", so that removing it shows whether the entries around the gap
  // keep their order.
  sub->attachProperty("x", subX);
  sub->attachProperty("b", new StubProperty(&destroyed));

  EXPECT_EQ(sub->findProperty("x"), subX);
  EXPECT_TRUE(sub->deleteLocalProperty("x"));
  EXPECT_EQ(destroyed, 1);
  EXPECT_THAT(sub->localPropertyNames(), ElementsAre("a", "b"));
  EXPECT_EQ(sub->findProperty("x"), root.findProperty("x")); // the ancestor's shows again
  EXPECT_NE(sub->findProperty("x"), nullptr);
  // Nothing of that name here any more, and nothing at all of another.
  EXPECT_FALSE(sub->deleteLocalProperty("x"));
  EXPECT_FALSE(sub->deleteLocalProperty("z"));
  // The refused deletions count nothing: sub can still see the root's "x" by lookup, but must not
  // delete it.
  EXPECT_EQ(destroyed, 1);
  EXPECT_THAT(root.localPropertyNames(), ElementsAre("x"));
}

TEST(GraphProperties, AttachingAPropertyTwiceUnderTwoNamesIsRefused) {
  int destroyed = 0;
  std::ostringstream errors;
  std::ostream *previous = setErrorStream(&errors);
  {
    // The inner block ends g's life while the error stream is still redirected and before the
    // count of destroyed stubs is read.
    Graph g;
    auto *p = new StubProperty(&destroyed);
    g.attachProperty("first", p);
    // Two entries for one property would make the graph delete it twice, so the second name is
    // refused and the first stays.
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
  // The two are "s" and "ss": the removed sub-graph takes its own sub-graph along. "r" and "k"
  // follow with the root, which makes 4.
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(root->findProperty("s"), nullptr);
  EXPECT_NE(kept->findProperty("k"), nullptr);

  root.reset();
  EXPECT_EQ(destroyed, 4);
}

TEST(GraphProperties, AttachingThatRunsOutOfMemoryLeavesGraphAndPropertyToTheCaller) {
  // A full first block of entries; names too long to be kept inside a std::string.
  const char *const held[] = {"first property name", "second property name", "third property name",
                              "fourth property name"};
  struct Case {
    const char *what;
    const char *name;
  };
  for (const Case &c :
       {Case{"a new name", "fifth property name"}, Case{"a taken name", "second property name"}}) {
    SCOPED_TRACE(c.what);
    // The baseline is taken before any graph or stub of the loop exists, so each round must return
    // to it exactly once its inner block has closed.
    const long liveBefore = sunburst_test::liveAllocations();
    long failures = 0;
    // Each round starts from a fresh graph and lets one more allocation through before the
    // failure, until the attach completes.
    for (long skip = 0;; ++skip) {
      int heldDestroyed = 0, newDestroyed = 0;
      bool attached = false;
      {
        Graph g;
        for (const char *name : held)
          g.attachProperty(name, std::make_unique<StubProperty>(&heldDestroyed));
        PropertyInterface *before = g.findProperty(c.name);
        auto property = std::make_unique<StubProperty>(&newDestroyed);
        try {
          // The guard is local to the try block and so is gone before the handler runs, whose
          // checks allocate memory themselves.
          sunburst_test::FailingAllocation failing(skip);
          g.attachProperty(c.name, property.get());
          // Ownership is given up only after the attach has returned. If it throws, the unique_ptr
          // still owns the stub and deletes it at the end of the block.
          property.release();
          attached = true;
        } catch (const std::bad_alloc &) {
          ++failures;
          EXPECT_THAT(g.localPropertyNames(), ElementsAreArray(held));
          // `before` is null for the new name and the replaced candidate for the taken one;
          // neither answer may change on failure.
          EXPECT_EQ(g.findProperty(c.name), before) << "failure at allocation " << skip;
          EXPECT_EQ(property->getName(), "");
          EXPECT_EQ(newDestroyed, 0) << "the graph deleted a property it did not take";
          EXPECT_EQ(heldDestroyed, 0);
        }
        if (attached) {
          EXPECT_EQ(g.findProperty(c.name)->getName(), c.name);
        }
      }
      // One deletion in either outcome: by the unique_ptr after a failure, by the graph after a
      // success.
      EXPECT_EQ(newDestroyed, 1) << "allocation " << skip;
      // With the taken name, a successful attach deletes one held stub at once and the graph
      // deletes the other three, which again makes 4.
      EXPECT_EQ(heldDestroyed, 4);
      EXPECT_EQ(sunburst_test::liveAllocations(), liveBefore) << "allocation " << skip;
      if (attached)
        break;
    }
    // Without at least one failure the loop would have ended at its first round and proved nothing
    // about running out of memory.
    EXPECT_GE(failures, 1);
  }
}
