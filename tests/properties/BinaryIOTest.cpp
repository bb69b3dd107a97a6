// Tests of the vector properties' binary value operations: defaults and element values written
// and read back for nodes and edges, what a default read does to stored values, failed reads
// that must change nothing, and reads that must not notify observers.
#include "GenericAccessTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

using namespace sunburst_test;

// The fixture adds two byte sources to the shared one. writeAll serialises the whole property
// through its own write calls, while bytesOf encodes a single value through the descriptor and so
// gives the tests an expectation that does not pass through the property. Tests usually call
// populate(), feed such bytes back through a string stream, and then judge the property by its
// snapshot, its typed getters, its counts of non-default elements or the recorded events.
template <class Kind> class BinaryIOTest : public PropertyFixture<Kind> {
protected:
  using Fixture = PropertyFixture<Kind>;

  // The whole property in the order a reader needs it: node default, edge default, then every
  // node value and every edge value.
  std::string writeAll() const {
    std::ostringstream os;
    // Reading a default wipes the stored values of that kind, so a reader that met the defaults
    // last would lose the element values it had just read.
    this->property->writeNodeDefaultValue(os);
    this->property->writeEdgeDefaultValue(os);
    // No element id goes into the stream, so a reader must walk the nodes and edges in this same
    // order to put the values back where they belong.
    for (node n : this->nodes)
      this->property->writeNodeValue(os, n);
    for (edge e : this->edges)
      this->property->writeEdgeValue(os, e);
    EXPECT_TRUE(os.good());
    return os.str();
  }
  static std::string bytesOf(const typename Kind::Value &v) {
    std::ostringstream os;
    Kind::Descriptor::writeb(os, v);
    return os.str();
  }
};

TYPED_TEST_SUITE(BinaryIOTest, VectorKinds);

TYPED_TEST(BinaryIOTest, ValuesHaveNoFixedSize) {
  EXPECT_EQ(0u, this->property->nodeValueSize());
  EXPECT_EQ(0u, this->property->edgeValueSize());
}

TYPED_TEST(BinaryIOTest, WritesTheDefaultForElementsWithoutAStoredValue) {
  this->populate();
  std::ostringstream os;
  this->property->writeNodeValue(os, this->nodes[0]);
  this->property->writeNodeValue(os, this->nodes[1]);
  this->property->writeEdgeValue(os, this->edges[0]);
  this->property->writeNodeDefaultValue(os);
  this->property->writeEdgeDefaultValue(os);
  // nodes[0] and edges[0] have no stored value and yield a() and b(), the node and edge defaults,
  // while nodes[1] holds its own b(). With the two defaults written last, the stream is a b b a b,
  // with no id or separator between the values.
  EXPECT_EQ(this->bytesOf(TypeParam::a()) + this->bytesOf(TypeParam::b()) +
                this->bytesOf(TypeParam::b()) + this->bytesOf(TypeParam::a()) +
                this->bytesOf(TypeParam::b()),
            os.str());
}

TYPED_TEST(BinaryIOTest, WriteThenReadRestoresEveryValue) {
  this->populate();
  const std::string before = this->snapshot();
  std::stringstream stream(this->writeAll());

  typename TypeParam::Property copy(&this->graph, "copy");
  ASSERT_TRUE(copy.readNodeDefaultValue(stream));
  ASSERT_TRUE(copy.readEdgeDefaultValue(stream));
  for (node n : this->nodes)
    ASSERT_TRUE(copy.readNodeValue(stream, n));
  for (edge e : this->edges)
    ASSERT_TRUE(copy.readEdgeValue(stream, e));
  // peek() is used because the stream's eof flag is set only when a read tries to go past the end;
  // after reads of exactly the right length it would still be clear.
  EXPECT_EQ(std::char_traits<char>::eof(), stream.peek()) << "every byte is consumed";

  EXPECT_EQ(before, this->snapshotOf(copy));
}

TYPED_TEST(BinaryIOTest, ReadingADefaultWipesStoredValuesOfThatKindOnly) {
  this->populate();
  std::istringstream is(this->bytesOf(TypeParam::c()));
  ASSERT_TRUE(this->property->readNodeDefaultValue(is));
  EXPECT_EQ(TypeParam::c(), this->property->getNodeDefaultValue());
  for (node n : this->nodes)
    EXPECT_EQ(TypeParam::c(), this->property->nodeValue(n)) << n.id;
  EXPECT_EQ(0u, this->property->numberOfNonDefaultValuatedNodes());
  // An id the graph does not hold reads the new default as well.
  EXPECT_EQ(TypeParam::c(), this->property->nodeValue(node(1000)));
  // The edge half is untouched.
  EXPECT_EQ(TypeParam::b(), this->property->getEdgeDefaultValue());
  // edges[2] holds the same value that just became the node default. The count of 1 below shows
  // that it is still a stored edge value.
  EXPECT_EQ(TypeParam::c(), this->property->edgeValue(this->edges[2]));
  EXPECT_EQ(1u, this->property->numberOfNonDefaultValuatedEdges());
}

TYPED_TEST(BinaryIOTest, ReadingAnEdgeDefaultWipesStoredEdgeValues) {
  this->populate();
  std::istringstream is(this->bytesOf(TypeParam::a()));
  ASSERT_TRUE(this->property->readEdgeDefaultValue(is));
  for (edge e : this->edges)
    EXPECT_EQ(TypeParam::a(), this->property->edgeValue(e)) << e.id;
  EXPECT_EQ(0u, this->property->numberOfNonDefaultValuatedEdges());
  // The same two nodes as after populate() still hold stored values, so the wipe did not cross
  // over to the node half.
  EXPECT_EQ(2u, this->property->numberOfNonDefaultValuatedNodes());
}

TYPED_TEST(BinaryIOTest, FailedReadsAtEveryOffsetChangeNothing) {
  this->populate();
  const std::string before = this->snapshot();
  const std::string bytes = this->bytesOf(TypeParam::c());
  using Property = typename TypeParam::Property;
  using Read = std::function<bool(Property &, std::istream &)>;
  // The node value read is tried on nodes[1], where a failure could damage a stored value, and on
  // nodes[0], where it could leave behind an entry that was not there.
  const std::vector<std::pair<const char *, Read>> reads = {
      {"node default", [](Property &p, std::istream &is) { return p.readNodeDefaultValue(is); }},
      {"edge default", [](Property &p, std::istream &is) { return p.readEdgeDefaultValue(is); }},
      {"stored node value",
       [this](Property &p, std::istream &is) { return p.readNodeValue(is, this->nodes[1]); }},
      {"default node value",
       [this](Property &p, std::istream &is) { return p.readNodeValue(is, this->nodes[0]); }},
      {"edge value",
       [this](Property &p, std::istream &is) { return p.readEdgeValue(is, this->edges[2]); }},
  };
  for (const auto &[what, read] : reads) {
    // The lengths run from an empty stream to one byte short of a full value. The full length is
    // left out because that read would succeed.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      // A new stream for each attempt keeps the position and error state of a failed read from
      // reaching the next one.
      std::istringstream is(bytes.substr(0, length));
      EXPECT_FALSE(read(*this->property, is)) << what << ", " << length << " bytes";
      EXPECT_EQ(before, this->snapshot()) << what << ", " << length << " bytes";
    }
  }
  EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(BinaryIOTest, DamagedCountChangesNothing) {
  this->populate();
  const std::string before = this->snapshot();
  // Taken as an unsigned 32-bit count, four 0xff bytes give 4294967295 in either byte order, yet
  // only three bytes of data follow.
  std::string damaged(4, '\xff');
  damaged += "abc";
  std::istringstream forDefault(damaged);
  EXPECT_FALSE(this->property->readNodeDefaultValue(forDefault));
  std::istringstream forValue(damaged);
  EXPECT_FALSE(this->property->readNodeValue(forValue, this->nodes[1]));
  EXPECT_EQ(before, this->snapshot());
}

TYPED_TEST(BinaryIOTest, ReadsNeverNotify) {
  this->populate();
  // The values stand in the order of the reads below, and each differs from what its target held:
  // nodes[0] goes from a() to c(), edges[0] from b() to a(), the node default from a() to b() and
  // the edge default from b() to c(). The silence is therefore not due to unchanged values.
  std::istringstream is(this->bytesOf(TypeParam::c()) + this->bytesOf(TypeParam::a()) +
                        this->bytesOf(TypeParam::b()) + this->bytesOf(TypeParam::c()));
  ASSERT_TRUE(this->property->readNodeValue(is, this->nodes[0]));
  ASSERT_TRUE(this->property->readEdgeValue(is, this->edges[0]));
  ASSERT_TRUE(this->property->readNodeDefaultValue(is));
  ASSERT_TRUE(this->property->readEdgeDefaultValue(is));
  EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(BinaryIOTest, ReadingTheDefaultAsAnElementValueStoresNothing) {
  this->populate();
  std::istringstream is(this->bytesOf(TypeParam::a()) + this->bytesOf(TypeParam::c()));
  ASSERT_TRUE(this->property->readNodeValue(is, this->nodes[1])); // a() is the node default
  EXPECT_EQ(TypeParam::a(), this->property->nodeValue(this->nodes[1]));
  // The count falls from 2 to 1: reading a value equal to the default drops the b() stored for
  // nodes[1] instead of storing a().
  EXPECT_EQ(1u, this->property->numberOfNonDefaultValuatedNodes());
  ASSERT_TRUE(this->property->readNodeValue(is, this->nodes[2]));
  EXPECT_EQ(TypeParam::c(), this->property->nodeValue(this->nodes[2]));
  EXPECT_EQ(2u, this->property->numberOfNonDefaultValuatedNodes());
}

} // namespace
