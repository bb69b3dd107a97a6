// Tests of the vector properties' generic access: values as text and in type-erased holders,
// the notifications these writes send, and the installation and use of meta-value calculators
// with the refusal of a calculator of the wrong kind.
#include "GenericAccessTestSupport.h"

#include "host/Streams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace sunburst_test;

// The tests measure generic access against the typed operations. A text setter runs on one
// property and its typed counterpart on another filled in the same way, and the two must end with
// equal snapshots and equal event lists. Type-erased values are unwrapped by held() and compared
// with the typed ones, and calculators are judged by the calls they record. The tests share the
// fixture's graph, sub-graph, nodes, edges and observed property, and call populate() where they
// need stored values beside defaults.
template <class Kind> class GenericAccessTest : public PropertyFixture<Kind> {
protected:
  using Property = typename Kind::Property;
  using Holder = kel::TypedValueContainer<typename Kind::Value>;

  // The value a holder returned by the property carries; fails the test for another kind.
  static typename Kind::Value held(const std::unique_ptr<kel::DataMem> &d) {
    // The cast gives null for a null holder as well as for one of another value type, so both fail
    // the test. EXPECT is used because a fatal ASSERT cannot return from a function with a result;
    // the fallback value below then avoids following the null pointer.
    const auto *typed = dynamic_cast<const Holder *>(d.get());
    EXPECT_NE(nullptr, typed);
    return typed ? typed->value : typename Kind::Value();
  }
};

TYPED_TEST_SUITE(GenericAccessTest, VectorKinds);

// One text setter next to the typed operation it stands for.
template <class Property> struct TextSetter {
  const char *name;
  // Returns whether the text was accepted. The graph parameter is there so that all rows share one
  // signature; setters that take no graph ignore it.
  std::function<bool(Property &, const std::string &, const kel::Graph *)> text;
  std::function<void(Property &, const typename Property::NodeValue &, const kel::Graph *)> typed;
};

// The lambdas capture the node and edge by value, so the returned table stays usable after this
// call ends. NodeValue also serves the edge rows, which requires the edge setters to accept that
// type.
template <class Property> std::vector<TextSetter<Property>> textSetters(node n, edge e) {
  using V = typename Property::NodeValue;
  using G = const kel::Graph *;
  using S = const std::string &;
  // Giving setAllNodeStringValue or setAllEdgeStringValue a graph changes its counterpart: without
  // one it matches the typed set-all operation, with one it matches setValueToGraphNodes or
  // setValueToGraphEdges. The rows marked (g) and the setStringValueToGraph rows therefore share
  // the same typed calls.
  return {
      {"setNodeStringValue", [n](Property &p, S t, G) { return p.setNodeStringValue(n, t); },
       [n](Property &p, const V &v, G) { p.setNodeValue(n, v); }},
      {"setEdgeStringValue", [e](Property &p, S t, G) { return p.setEdgeStringValue(e, t); },
       [e](Property &p, const V &v, G) { p.setEdgeValue(e, v); }},
      {"setNodeDefaultStringValue",
       [](Property &p, S t, G) { return p.setNodeDefaultStringValue(t); },
       [](Property &p, const V &v, G) { p.setNodeDefaultValue(v); }},
      {"setEdgeDefaultStringValue",
       [](Property &p, S t, G) { return p.setEdgeDefaultStringValue(t); },
       [](Property &p, const V &v, G) { p.setEdgeDefaultValue(v); }},
      {"setAllNodeStringValue", [](Property &p, S t, G) { return p.setAllNodeStringValue(t); },
       [](Property &p, const V &v, G) { p.setAllNodeValue(v); }},
      {"setAllEdgeStringValue", [](Property &p, S t, G) { return p.setAllEdgeStringValue(t); },
       [](Property &p, const V &v, G) { p.setAllEdgeValue(v); }},
      {"setAllNodeStringValue(g)",
       [](Property &p, S t, G g) { return p.setAllNodeStringValue(t, g); },
       [](Property &p, const V &v, G g) { p.setValueToGraphNodes(v, g); }},
      {"setStringValueToGraphNodes",
       [](Property &p, S t, G g) { return p.setStringValueToGraphNodes(t, g); },
       [](Property &p, const V &v, G g) { p.setValueToGraphNodes(v, g); }},
      {"setAllEdgeStringValue(g)",
       [](Property &p, S t, G g) { return p.setAllEdgeStringValue(t, g); },
       [](Property &p, const V &v, G g) { p.setValueToGraphEdges(v, g); }},
      {"setStringValueToGraphEdges",
       [](Property &p, S t, G g) { return p.setStringValueToGraphEdges(t, g); },
       [](Property &p, const V &v, G g) { p.setValueToGraphEdges(v, g); }},
  };
}

TYPED_TEST(GenericAccessTest, TextSettersActLikeTheirTypedOperation) {
  using Property = typename TypeParam::Property;
  const std::string text = TypeParam::Descriptor::toString(TypeParam::c());
  for (const auto &setter : textSetters<Property>(this->nodes[2], this->edges[1])) {
    // Both properties are built anew for each setter, so the effect of one row cannot hide or
    // cause a difference in the next.
    Property viaText(&this->graph, "values");
    Property viaValue(&this->graph, "values");
    this->populate(viaText);
    this->populate(viaValue);
    Recorder textEvents, valueEvents;
    // The recorders are attached after populate(), so the lists hold just the events of the one
    // operation being compared.
    viaText.addObserver(&textEvents);
    viaValue.addObserver(&valueEvents);

    EXPECT_TRUE(setter.text(viaText, text, this->sub)) << setter.name;
    setter.typed(viaValue, TypeParam::c(), this->sub);
    EXPECT_EQ(this->snapshotOf(viaValue), this->snapshotOf(viaText)) << setter.name;
    // Whole lists are compared, so an extra, missing or reordered notification fails even when the
    // final values agree.
    EXPECT_EQ(valueEvents.events, textEvents.events) << setter.name;
    // The recorders are declared after the properties and are therefore destroyed before them.
    // Detaching them here keeps the properties from holding pointers to dead observers.
    viaText.removeObserver(&textEvents);
    viaValue.removeObserver(&valueEvents);
  }
}

TYPED_TEST(GenericAccessTest, TextSettersRefuseBadTextWithoutTouchingOrTelling) {
  this->populate();
  const std::string before = this->snapshot();
  // nodes[1] and edges[2] hold stored values, so a setter that cleared or overwrote its target
  // before parsing would show in the snapshot.
  for (const auto &setter :
       textSetters<typename TypeParam::Property>(this->nodes[1], this->edges[2])) {
    // The samples cover empty and blank text, a missing closing parenthesis, an empty element,
    // text without parentheses, reversed parentheses and unbalanced nesting. The text "()" is not
    // among them because it is the valid form of an empty vector.
    for (const char *bad : {"", "   ", "(", "(,)", "abc", ")(", "(()"}) {
      EXPECT_FALSE(setter.text(*this->property, bad, this->sub))
          << setter.name << " '" << bad << "'";
      EXPECT_EQ(before, this->snapshot()) << setter.name << " '" << bad << "'";
    }
  }
  // An empty list also rules out a lone "before" event, so the text has to be parsed before the
  // observers are told of a write.
  EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(GenericAccessTest, TextSetterWritesTheParsedValueAndNotifies) {
  ASSERT_TRUE(this->property->setNodeStringValue(this->nodes[2],
                                                 TypeParam::Descriptor::toString(TypeParam::b())));
  EXPECT_EQ(TypeParam::b(), this->property->nodeValue(this->nodes[2]));
  // A single write sends one pair of events for that node, with the "before" event first.
  const decltype(this->recorder.events) expected = {
      {EventType::BeforeSetNodeValue, this->nodes[2].id},
      {EventType::AfterSetNodeValue, this->nodes[2].id}};
  EXPECT_EQ(expected, this->recorder.events);
}

TYPED_TEST(GenericAccessTest, GraphOutsideTheHierarchyIsAcceptedAndNothingIsWritten) {
  this->populate();
  const std::string before = this->snapshot();
  kel::Graph stranger;
  stranger.addNode();
  // The two addNode() calls may run in either order, which does not matter here: the graph just
  // needs an edge, so that it has both nodes and edges a write could reach.
  stranger.addEdge(stranger.addNode(), stranger.addNode());
  const std::string text = TypeParam::Descriptor::toString(TypeParam::c());
  // The result tells that the text could be parsed, not that anything was written. Valid text with
  // an unrelated graph therefore gives true here and in the three calls below.
  EXPECT_TRUE(this->property->setStringValueToGraphNodes(text, &stranger));
  EXPECT_TRUE(this->property->setAllNodeStringValue(text, &stranger));
  EXPECT_TRUE(this->property->setStringValueToGraphEdges(text, &stranger));
  EXPECT_TRUE(this->property->setAllEdgeStringValue(text, &stranger));
  EXPECT_EQ(before, this->snapshot());
  EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(GenericAccessTest, TextGettersShowValuesAndDefaults) {
  // Before populate() both defaults are empty vectors, which are shown as "()".
  EXPECT_EQ("()", this->property->getNodeStringValue(this->nodes[0]));
  EXPECT_EQ("()", this->property->getEdgeDefaultStringValue());
  this->populate();
  const auto text = [](const typename TypeParam::Value &v) {
    return TypeParam::Descriptor::toString(v);
  };
  // nodes[0] has no stored value, so its text is that of the node default a(). nodes[1] and
  // edges[2] show their own values.
  EXPECT_EQ(text(TypeParam::a()), this->property->getNodeStringValue(this->nodes[0]));
  EXPECT_EQ(text(TypeParam::b()), this->property->getNodeStringValue(this->nodes[1]));
  EXPECT_EQ(text(TypeParam::c()), this->property->getEdgeStringValue(this->edges[2]));
  EXPECT_EQ(text(TypeParam::a()), this->property->getNodeDefaultStringValue());
  EXPECT_EQ(text(TypeParam::b()), this->property->getEdgeDefaultStringValue());
}

TYPED_TEST(GenericAccessTest, DataMemGettersHoldCopies) {
  this->populate();
  using D = std::unique_ptr<kel::DataMem>;
  // The getters return a raw pointer that the caller must delete. Wrapping it in D at once frees
  // the holder at the end of the statement, after held() has copied the value out.
  EXPECT_EQ(TypeParam::a(), this->held(D(this->property->getNodeDataMemValue(this->nodes[0]))));
  EXPECT_EQ(TypeParam::b(), this->held(D(this->property->getNodeDataMemValue(this->nodes[1]))));
  EXPECT_EQ(TypeParam::c(), this->held(D(this->property->getEdgeDataMemValue(this->edges[2]))));
  EXPECT_EQ(TypeParam::a(), this->held(D(this->property->getNodeDefaultDataMemValue())));
  EXPECT_EQ(TypeParam::b(), this->held(D(this->property->getEdgeDefaultDataMemValue())));

  // Unlike the getters above, these give a holder only for a value that differs from the default.
  // nodes[0] gave a() above through getNodeDataMemValue but gives null here.
  EXPECT_EQ(TypeParam::b(),
            this->held(D(this->property->getNonDefaultDataMemValue(this->nodes[1]))));
  EXPECT_EQ(TypeParam::c(),
            this->held(D(this->property->getNonDefaultDataMemValue(this->edges[2]))));
  EXPECT_EQ(nullptr, D(this->property->getNonDefaultDataMemValue(this->nodes[0])));
  EXPECT_EQ(nullptr, D(this->property->getNonDefaultDataMemValue(this->edges[0])));

  // A holder is a copy: changing the property afterwards leaves it alone.
  D kept(this->property->getNodeDataMemValue(this->nodes[1]));
  this->property->setNodeValue(this->nodes[1], TypeParam::c());
  EXPECT_EQ(TypeParam::b(), this->held(kept));
}

TYPED_TEST(GenericAccessTest, NodeLastSetToTheDefaultHasNoNonDefaultHolder) {
  this->populate();
  this->property->setNodeValue(this->nodes[1], TypeParam::a()); // a() is the node default
  this->property->setEdgeValue(this->edges[2], TypeParam::b()); // b() is the edge default
  using D = std::unique_ptr<kel::DataMem>;
  // Writing the default explicitly counts as having no value of one's own, so an element's history
  // does not matter, just whether its value differs from the default.
  EXPECT_EQ(nullptr, D(this->property->getNonDefaultDataMemValue(this->nodes[1])));
  EXPECT_EQ(nullptr, D(this->property->getNonDefaultDataMemValue(this->edges[2])));
  // The plain getter still returns a holder for the same node, now carrying the default.
  EXPECT_EQ(TypeParam::a(), this->held(D(this->property->getNodeDataMemValue(this->nodes[1]))));
}

TYPED_TEST(GenericAccessTest, DataMemSettersWriteThroughTheTypedOperations) {
  this->populate();
  // The holder lives on the stack and is passed to four setters in turn, so a setter may neither
  // delete it nor take it over.
  const typename TestFixture::Holder value(TypeParam::c());
  this->property->setNodeDataMemValue(this->nodes[0], &value);
  this->property->setEdgeDataMemValue(this->edges[1], &value);
  EXPECT_EQ(TypeParam::c(), this->property->nodeValue(this->nodes[0]));
  EXPECT_EQ(TypeParam::c(), this->property->edgeValue(this->edges[1]));
  // Setting all values replaces the default and drops the stored values. That is why edges[0],
  // which was not written by itself, reads c() below and both non-default counts are 0.
  this->property->setAllNodeDataMemValue(&value);
  this->property->setAllEdgeDataMemValue(&value);
  EXPECT_EQ(TypeParam::c(), this->property->getNodeDefaultValue());
  EXPECT_EQ(TypeParam::c(), this->property->edgeValue(this->edges[0]));
  EXPECT_EQ(0u, this->property->numberOfNonDefaultValuatedNodes());
  EXPECT_EQ(0u, this->property->numberOfNonDefaultValuatedEdges());
  // The order follows the four calls above, with one "before" and "after" pair for each. Set-all
  // events concern no single element and are recorded with UINT_MAX as their id.
  const decltype(this->recorder.events) expected = {
      {EventType::BeforeSetNodeValue, this->nodes[0].id},
      {EventType::AfterSetNodeValue, this->nodes[0].id},
      {EventType::BeforeSetEdgeValue, this->edges[1].id},
      {EventType::AfterSetEdgeValue, this->edges[1].id},
      {EventType::BeforeSetAllNodeValue, UINT_MAX},
      {EventType::AfterSetAllNodeValue, UINT_MAX},
      {EventType::BeforeSetAllEdgeValue, UINT_MAX},
      {EventType::AfterSetAllEdgeValue, UINT_MAX}};
  EXPECT_EQ(expected, this->recorder.events);
}

// --- meta values -------------------------------------------------------------------------------

// Remembers its calls and whether it was destroyed; writes the number of the call into the
// meta node so that the property's hand-over is visible.
template <class Base> class RecordingCalculator : public Base::MetaValueCalculator {
public:
  // The flag is optional. When given, it must outlive the calculator, because the destructor
  // writes to it.
  explicit RecordingCalculator(bool *destroyed = nullptr) : destroyed_(destroyed) {}
  ~RecordingCalculator() override {
    if (destroyed_)
      *destroyed_ = true;
  }
  void computeMetaNodeValue(Base *property, node metaNode, kel::Graph *subGraph,
                            kel::Graph *metaGraph) override {
    // Just the arguments are kept; the property itself is left unchanged by this calculator.
    nodeCalls.push_back({property, metaNode.id, subGraph, metaGraph});
  }
  void computeMetaEdgeValue(Base *property, edge metaEdge, kel::Iterator<edge> *underlying,
                            kel::Graph *metaGraph) override {
    // The iterator's address is stored and the iterator is not advanced, so the test can check
    // that the same object arrived.
    edgeCalls.push_back({property, metaEdge.id, underlying, metaGraph});
  }
  struct Call {
    // The calculator stores a Base pointer here while the expected calls store a Property pointer.
    // Both become plain addresses, so they compare equal only if the base part starts where the
    // whole object does.
    const void *property;
    unsigned int id;
    // An untyped pointer lets one Call type serve node calls, which pass a graph, and edge calls,
    // which pass an iterator.
    const void *what; // sub-graph or underlying edges
    const kel::Graph *metaGraph;
    bool operator==(const Call &o) const {
      return property == o.property && id == o.id && what == o.what && metaGraph == o.metaGraph;
    }
  };
  std::vector<Call> nodeCalls, edgeCalls;

private:
  bool *destroyed_;
};

TYPED_TEST(GenericAccessTest, ComputeMetaValueWithoutCalculatorDoesNothing) {
  this->populate();
  const std::string before = this->snapshot();
  EXPECT_EQ(nullptr, this->property->getMetaValueCalculator());
  this->property->computeMetaValue(this->nodes[0], this->sub, &this->graph);
  // With no calculator installed, the null iterator must not be touched.
  this->property->computeMetaValue(this->edges[0], nullptr, &this->graph);
  EXPECT_EQ(before, this->snapshot());
  EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(GenericAccessTest, ComputeMetaValueHandsItsArgumentsToTheCalculator) {
  using Calculator = RecordingCalculator<typename TypeParam::Base>;
  using Call = typename Calculator::Call;
  Calculator calculator;
  this->property->setMetaValueCalculator(&calculator);
  EXPECT_EQ(&calculator, this->property->getMetaValueCalculator());
  // The iterator is a local object, so computeMetaValue has to pass it on without deleting it.
  kel::VectorIterator<edge> underlying({this->edges[0], this->edges[1]});
  // The graph arguments differ between the two calls: the node call uses the sub-graph as source
  // and the whole graph as meta graph, while the edge call names the sub-graph as meta graph.
  // Swapped or fixed arguments would show up in the records.
  this->property->computeMetaValue(this->nodes[3], this->sub, &this->graph);
  this->property->computeMetaValue(this->edges[2], &underlying, this->sub);
  const std::vector<Call> nodeCalls = {
      {this->property.get(), this->nodes[3].id, this->sub, &this->graph}};
  const std::vector<Call> edgeCalls = {
      {this->property.get(), this->edges[2].id, &underlying, this->sub}};
  EXPECT_EQ(nodeCalls, calculator.nodeCalls);
  EXPECT_EQ(edgeCalls, calculator.edgeCalls);
}

TYPED_TEST(GenericAccessTest, ReplacedOrRemovedCalculatorIsNeitherUsedNorDestroyed) {
  using Calculator = RecordingCalculator<typename TypeParam::Base>;
  bool firstDestroyed = false;
  // The flag is declared before the calculator that writes to it, so it is still alive when that
  // destructor runs at the end of the test. Both calculators are locals and stay the test's own;
  // the property just points to them.
  Calculator first(&firstDestroyed), second;
  this->property->setMetaValueCalculator(&first);
  this->property->setMetaValueCalculator(&second);
  this->property->computeMetaValue(this->nodes[0], this->sub, &this->graph);
  // The first calculator is still in scope, so a set flag at this point could come only from the
  // property having destroyed it.
  EXPECT_FALSE(firstDestroyed);
  EXPECT_TRUE(first.nodeCalls.empty());
  EXPECT_EQ(1u, second.nodeCalls.size());

  this->property->setMetaValueCalculator(nullptr);
  EXPECT_EQ(nullptr, this->property->getMetaValueCalculator());
  this->property->computeMetaValue(this->nodes[0], this->sub, &this->graph);
  this->property->computeMetaValue(this->edges[0], nullptr, &this->graph);
  // The count stays at the one call made before the removal, so the second calculator was not used
  // again.
  EXPECT_EQ(1u, second.nodeCalls.size());
  EXPECT_TRUE(second.edgeCalls.empty());
}

// A suite name ending in DeathTest makes GoogleTest run these tests ahead of the ordinary ones.
// The alias reuses the whole fixture under that second name.
template <class Kind> using GenericAccessDeathTest = GenericAccessTest<Kind>;
TYPED_TEST_SUITE(GenericAccessDeathTest, VectorKinds);

TYPED_TEST(GenericAccessDeathTest, CalculatorOfAnotherKindIsReportedAndAborts) {
  // In this style the child process starts the test program afresh and runs up to the death
  // statement, instead of continuing from a plain fork, which is unreliable when other threads
  // exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using Own = typename TypeParam::Property::MetaValueCalculator;
  // The text is used as a regular expression, so the literal dots are escaped. The type names go
  // in as they are, which works for Itanium names because they consist of letters, digits and
  // underscores. No space stands between the first type name and "into", and the pattern must keep
  // it that way to match the printed message.
  const std::string message = std::string("Warning : .*setMetaValueCalculator.* \\.\\.\\. ") +
                              "invalid conversion of " +
                              typeid(kel::PropertyInterface::MetaValueCalculator *).name() +
                              "into " + typeid(Own *).name() + "\n";
  // Two wrong kinds are tried: a calculator made for another property type and a bare object of
  // the common base class. The message names the static pointer type of the parameter, not the
  // object's own type, so one pattern fits both.
  RecordingCalculator<typename TypeParam::OtherBase> otherKind;
  kel::PropertyInterface::MetaValueCalculator plain;
  kel::setWarningStream(nullptr); // standard error, which the death test reads
  EXPECT_EXIT(this->property->setMetaValueCalculator(&otherKind),
              ::testing::KilledBySignal(SIGABRT), message);
  EXPECT_EXIT(this->property->setMetaValueCalculator(&plain), ::testing::KilledBySignal(SIGABRT),
              message);
  // The aborting calls ran in child processes, so the property in this process still has no
  // calculator.
  EXPECT_EQ(nullptr, this->property->getMetaValueCalculator());
}

#if defined(__GXX_ABI_VERSION)
// On the Itanium C++ ABI the two calculator kinds have these run-time names; they show that the
// descriptors are declared exactly as the host's other parts expect (namespace, int argument).
TEST(GenericAccessNames, CalculatorTypeNamesOnThisAbi) {
  // In this mangling P means pointer, N...E encloses a nested name and each identifier follows its
  // length, as in 3kel.
  EXPECT_STREQ("PN3kel17PropertyInterface19MetaValueCalculatorE",
               typeid(kel::PropertyInterface::MetaValueCalculator *).name());
  // I...E encloses template arguments: d is double and Li0E is the int argument 0. S3_ refers back
  // to the complete SerializableVectorType, so the node and edge types of the property are the
  // same.
  EXPECT_STREQ("PN3kel16AbstractPropertyINS_22SerializableVectorTypeIdNS_10DoubleTypeELi0EEES3_NS_"
               "23VectorPropertyInterfaceEE19MetaValueCalculatorE",
               typeid(kel::DoubleVectorProperty::MetaValueCalculator *).name());
  // Here the element type is Vector with float, the unsigned long 3 (Lm3E), double and float as
  // arguments, and the int argument is 1. Changing the type of an argument, such as int to
  // unsigned, alters the name even if its value stays the same.
  EXPECT_STREQ("PN3kel16AbstractPropertyINS_22SerializableVectorTypeINS_6VectorIfLm3EdfEENS_"
               "9PointTypeELi1EEES5_NS_23VectorPropertyInterfaceEE19MetaValueCalculatorE",
               typeid(kel::CoordVectorProperty::MetaValueCalculator *).name());
}
#endif

} // namespace
