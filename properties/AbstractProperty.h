// The typed property template: a value per node and per edge of a graph, kept in two value
// stores with a default each, with observer notifications around every write, default changes
// that keep element values, copy and assignment, ordering, enumeration by value, and the
// text, type-erased, binary and meta-value forms of the generic property interface.
//
// Every public operation is declared (and, when it only forwards, defined) here. The bodies
// that do the work are written once for nodes and edges, as member templates over the element
// kind ELT: writes, copies and queries in cxx/AbstractProperty.cxx; the text, type-erased and
// binary forms and the meta values in cxx/AbstractPropertyForms.cxx.
#pragma once

#include "host/DataMem.h"
#include "host/Element.h"
#include "host/Graph.h"
#include "host/Iterator.h"
#include "host/PropertyInterface.h"
#include "properties/BasicIterators.h"
#include "properties/MutableContainer.h"

#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

namespace kel {

// Orders two plain values: -1 when a < b, 0 when a == b, 1 otherwise (also for unordered pairs
// such as NaN).
template <class T> int compareValues(const T &a, const T &b);
// Orders two vectors lexicographically by their elements' < ; -1 when a is less, 0 when both
// have the same length and pairwise equal elements, 1 otherwise.
template <class T, class A>
int compareValues(const std::vector<T, A> &a, const std::vector<T, A> &b);

// A property over the value descriptors Tnode (node values) and Tedge (edge values), see
// host/Types.h, on the generic interface Tprop (PropertyInterface or one derived from it).
// Concrete classes add no data; they supply clonePrototype, getTypename and whatever Tprop
// leaves open. Operations that call others of the property go through the virtual table.
template <class Tnode, class Tedge, class Tprop = PropertyInterface>
class AbstractProperty : public Tprop {
public:
  using NodeValue = typename Tnode::RealType;
  using EdgeValue = typename Tedge::RealType;
  using NodeConstRef = typename StoredType<NodeValue>::ReturnedConstValue;
  using EdgeConstRef = typename StoredType<EdgeValue>::ReturnedConstValue;

  // The calculator kind this property accepts; both operations do nothing by default.
  class MetaValueCalculator : public PropertyInterface::MetaValueCalculator {
  public:
    // Computes the value of `metaNode`, which stands for `subGraph`, in `property`.
    virtual void computeMetaNodeValue(AbstractProperty *property, node metaNode, Graph *subGraph,
                                      Graph *metaGraph);
    // Computes the value of `metaEdge`, which stands for `underlyingEdges`, in `property`.
    virtual void computeMetaEdgeValue(AbstractProperty *property, edge metaEdge,
                                      Iterator<edge> *underlyingEdges, Graph *metaGraph);
  };

  // A property of `graph` (may be null until the first assignment) under `name`: both
  // defaults are the descriptors' defaults, nothing is stored, no calculator is installed.
  AbstractProperty(Graph *graph, const std::string &name = "");
  ~AbstractProperty() override = default;

  // --- element operations of the generic interface ----------------------------------------
  // The element goes back to the default, with both notifications.
  void erase(node n) override { setNodeValue(n, nodes.defaultValue); }
  void erase(edge e) override { setEdgeValue(e, edges.defaultValue); }
  // Writes `from`'s value of src to dst (only a stored one when ifNotDefault); false when
  // nothing was written or `from` is not a property of this kind.
  bool copy(node dst, node src, PropertyInterface *from, bool ifNotDefault = false) override {
    return copyElement(dst, src, from, ifNotDefault);
  }
  bool copy(edge dst, edge src, PropertyInterface *from, bool ifNotDefault = false) override {
    return copyElement(dst, src, from, ifNotDefault);
  }
  // Assigns `from` through operator=; a property of another kind (or null) is ignored.
  void copy(PropertyInterface *from) override;

  // --- text forms (setters parse first; a text that does not parse changes nothing) ---------
  std::string getNodeStringValue(node n) const override {
    return Tnode::toString(nodes.values.get(n.id));
  }
  std::string getEdgeStringValue(edge e) const override {
    return Tedge::toString(edges.values.get(e.id));
  }
  bool setNodeStringValue(node n, const std::string &text) override {
    return parseThen<node>(text, [&](const NodeValue &v) { setNodeValue(n, v); });
  }
  bool setEdgeStringValue(edge e, const std::string &text) override {
    return parseThen<edge>(text, [&](const EdgeValue &v) { setEdgeValue(e, v); });
  }
  std::string getNodeDefaultStringValue() const override {
    return Tnode::toString(nodes.defaultValue);
  }
  std::string getEdgeDefaultStringValue() const override {
    return Tedge::toString(edges.defaultValue);
  }
  bool setNodeDefaultStringValue(const std::string &text) override {
    return parseThen<node>(text, [&](const NodeValue &v) { setNodeDefaultValue(v); });
  }
  bool setAllNodeStringValue(const std::string &text) override {
    return parseThen<node>(text, [&](const NodeValue &v) { setAllNodeValue(v); });
  }
  bool setAllNodeStringValue(const std::string &text, const Graph *g) override {
    return setStringValueToGraphNodes(text, g);
  }
  bool setStringValueToGraphNodes(const std::string &text, const Graph *g) override {
    return parseThen<node>(text, [&](const NodeValue &v) { setValueToGraphNodes(v, g); });
  }
  bool setEdgeDefaultStringValue(const std::string &text) override {
    return parseThen<edge>(text, [&](const EdgeValue &v) { setEdgeDefaultValue(v); });
  }
  bool setAllEdgeStringValue(const std::string &text) override {
    return parseThen<edge>(text, [&](const EdgeValue &v) { setAllEdgeValue(v); });
  }
  bool setAllEdgeStringValue(const std::string &text, const Graph *g) override {
    return setStringValueToGraphEdges(text, g);
  }
  bool setStringValueToGraphEdges(const std::string &text, const Graph *g) override {
    return parseThen<edge>(text, [&](const EdgeValue &v) { setValueToGraphEdges(v, g); });
  }

  // --- type-erased forms (TypedValueContainer of the value type; setters ignore others) ----
  DataMem *getNodeDefaultDataMemValue() const override {
    return new TypedValueContainer<NodeValue>(nodes.defaultValue);
  }
  DataMem *getEdgeDefaultDataMemValue() const override {
    return new TypedValueContainer<EdgeValue>(edges.defaultValue);
  }
  void setAllNodeDataMemValue(const DataMem *value) override {
    withTypedValue<node>(value, [&](const NodeValue &v) { setAllNodeValue(v); });
  }
  void setAllEdgeDataMemValue(const DataMem *value) override {
    withTypedValue<edge>(value, [&](const EdgeValue &v) { setAllEdgeValue(v); });
  }
  DataMem *getNodeDataMemValue(node n) const override {
    return new TypedValueContainer<NodeValue>(nodes.values.get(n.id));
  }
  DataMem *getEdgeDataMemValue(edge e) const override {
    return new TypedValueContainer<EdgeValue>(edges.values.get(e.id));
  }
  // Null when the element holds no stored value.
  DataMem *getNonDefaultDataMemValue(node n) const override { return storedDataMem(n); }
  DataMem *getNonDefaultDataMemValue(edge e) const override { return storedDataMem(e); }
  void setNodeDataMemValue(node n, const DataMem *value) override {
    withTypedValue<node>(value, [&](const NodeValue &v) { setNodeValue(n, v); });
  }
  void setEdgeDataMemValue(edge e, const DataMem *value) override {
    withTypedValue<edge>(value, [&](const EdgeValue &v) { setEdgeValue(e, v); });
  }

  // --- non-default queries ------------------------------------------------------------------
  // A property without a name always keeps only elements of g (of its graph when g is null);
  // a named one filters only for a g other than its graph. With g null, has/numberOf answer
  // from the stored-value count, without any filter.
  Iterator<node> *getNonDefaultValuatedNodes(const Graph *g = nullptr) const override {
    return nonDefaultElements<node>(g);
  }
  bool hasNonDefaultValuatedNodes(const Graph *g = nullptr) const override {
    return hasNonDefault<node>(g);
  }
  unsigned int numberOfNonDefaultValuatedNodes(const Graph *g = nullptr) const override {
    return countNonDefault<node>(g);
  }
  Iterator<edge> *getNonDefaultValuatedEdges(const Graph *g = nullptr) const override {
    return nonDefaultElements<edge>(g);
  }
  bool hasNonDefaultValuatedEdges(const Graph *g = nullptr) const override {
    return hasNonDefault<edge>(g);
  }
  unsigned int numberOfNonDefaultValuatedEdges(const Graph *g = nullptr) const override {
    return countNonDefault<edge>(g);
  }

  // --- binary forms (reads never notify) ------------------------------------------------------
  unsigned int nodeValueSize() const override { return Tnode::valueSize(); }
  void writeNodeDefaultValue(std::ostream &os) const override {
    Tnode::writeb(os, nodes.defaultValue);
  }
  void writeNodeValue(std::ostream &os, node n) const override {
    Tnode::writeb(os, nodes.values.get(n.id));
  }
  // Reads a new default and resets every node to it; on failure nothing changes.
  bool readNodeDefaultValue(std::istream &is) override { return readDefault<node>(is); }
  bool readNodeValue(std::istream &is, node n) override { return readValue(is, n); }
  unsigned int edgeValueSize() const override { return Tedge::valueSize(); }
  void writeEdgeDefaultValue(std::ostream &os) const override {
    Tedge::writeb(os, edges.defaultValue);
  }
  void writeEdgeValue(std::ostream &os, edge e) const override {
    Tedge::writeb(os, edges.values.get(e.id));
  }
  bool readEdgeDefaultValue(std::istream &is) override { return readDefault<edge>(is); }
  bool readEdgeValue(std::istream &is, edge e) override { return readValue(is, e); }

  // --- meta values ----------------------------------------------------------------------------
  void computeMetaValue(node metaNode, Graph *subGraph, Graph *metaGraph) override;
  void computeMetaValue(edge metaEdge, Iterator<edge> *underlyingEdges, Graph *metaGraph) override;
  // Installs `calculator` (null removes it). One that is not this property's
  // MetaValueCalculator kind is reported on warning() and the process aborts.
  void setMetaValueCalculator(PropertyInterface::MetaValueCalculator *calculator) override;

  int compare(node a, node b) const override {
    return compareValues(nodes.values.get(a.id), nodes.values.get(b.id));
  }
  int compare(edge a, edge b) const override {
    return compareValues(edges.values.get(a.id), edges.values.get(b.id));
  }

  // --- typed operations -----------------------------------------------------------------------
  // Nodes whose value equals v: the stored ones (no graph filter) when v is not the default,
  // else a walk over the graph; over g when g is neither null nor the property's graph.
  virtual Iterator<node> *getNodesEqualTo(NodeConstRef v, const Graph *g = nullptr) const {
    return elementsEqualTo<node>(v, g);
  }
  virtual Iterator<edge> *getEdgesEqualTo(EdgeConstRef v, const Graph *g = nullptr) const {
    return elementsEqualTo<edge>(v, g);
  }
  // Stores v for the element, with before and after notifications (even when unchanged).
  virtual void setNodeValue(node n, NodeConstRef v) { writeValue(n, v); }
  virtual void setEdgeValue(edge e, EdgeConstRef v) { writeValue(e, v); }
  // Sets values[k] for order[k], k ascending, as setNodeValue called for each in turn would.
  // While nothing observes the property, the values are moved into the store in one pass
  // that leaves it exactly as those calls would (MutableContainer::setInOrder), and
  // setNodeValue is not called: a class that overrides setNodeValue sees these writes only
  // while observed. Otherwise setNodeValue is called for each, with its notifications, and
  // the values are left as they were. \pre order and values have the same size.
  void setNodeValues(const std::vector<node> &order, std::vector<NodeValue> &values) {
    writeValues(order, values);
  }
  void setEdgeValues(const std::vector<edge> &order, std::vector<EdgeValue> &values) {
    writeValues(order, values);
  }
  // setNodeValues (ELT node) or setEdgeValues (ELT edge) with the values handed over in parts,
  // for a writer that makes them a block at a time: take(values, count) hands over the values
  // of the next count elements of the order, finish() follows the last. Observed when this is
  // made, take() calls setNodeValue (setEdgeValue) for each at once, with its notifications,
  // and leaves the values as they were; otherwise take() moves them into the store's own
  // copies and finish() stores them all, leaving the property exactly as the single writes
  // would, without calling them. Dropped before finish(), it stores nothing more.
  template <class ELT> class ValuesInOrder {
  public:
    using Value = std::conditional_t<std::is_same_v<ELT, node>, NodeValue, EdgeValue>;
    // Writes into `property` in `order`; both must outlive this.
    ValuesInOrder(AbstractProperty &property, const std::vector<ELT> &order);
    // Hands over the values of the next count elements. \pre no more than the order holds.
    void take(Value *values, std::size_t count);
    // The same with the index work of the stores shared with the other properties written in
    // that order, done as the values come. \pre shared was made from the order, every take()
    // is one of these and finish(shared) ends them.
    void take(Value *values, std::size_t count, BatchIndices &shared);
    // Stores what take() moved in. \pre every element of the order has had its value.
    void finish();
    // The same with the order's ids and the index work of its stores shared with the other
    // properties written in that order. \pre shared was made from the order and has been
    // used for stores in that order only.
    void finish(BatchIndices &shared);

  private:
    AbstractProperty &property_;
    const std::vector<ELT> &order_;
    std::size_t taken_ = 0;
    bool observed_;
    typename MutableContainer<Value>::InOrderParts parts_;
  };

  // v becomes the default and every node reads it; one before/after pair of notifications.
  virtual void setAllNodeValue(NodeConstRef v) { writeAll<node>(v); }
  // v becomes the default while every node of the graph keeps its value; no notification.
  virtual void setNodeDefaultValue(NodeConstRef v) { changeDefault<node>(v); }
  // The same as setValueToGraphNodes(v, g).
  virtual void setAllNodeValue(NodeConstRef v, const Graph *g) { setValueToGraphNodes(v, g); }
  // setNodeValue(n, v) for every node of g, when g is the property's graph or one of its
  // descendants; otherwise (also for a null g) nothing happens.
  virtual void setValueToGraphNodes(NodeConstRef v, const Graph *g) { writeToGraph<node>(v, g); }
  virtual void setEdgeDefaultValue(EdgeConstRef v) { changeDefault<edge>(v); }
  virtual void setAllEdgeValue(EdgeConstRef v) { writeAll<edge>(v); }
  virtual void setAllEdgeValue(EdgeConstRef v, const Graph *g) { setValueToGraphEdges(v, g); }
  virtual void setValueToGraphEdges(EdgeConstRef v, const Graph *g) { writeToGraph<edge>(v, g); }
  // Same graph: defaults and every stored value of `other` are copied. Different graphs: the
  // elements held by both graphs get other's values; defaults are kept. A property without a
  // graph adopts other's first. Assigning a property to itself does nothing. Runs
  // clone_handler(other) last.
  virtual AbstractProperty &operator=(AbstractProperty &other);
  // Hook for concrete classes, run at the end of operator=; does nothing here.
  virtual void clone_handler(AbstractProperty &) {}

  // The node's value in place: its stored value, else the default. Safe for concurrent readers.
  NodeConstRef nodeValue(node n) const { return nodes.values.get(n.id); }
  // The edge's value in place: its stored value, else the default.
  EdgeConstRef edgeValue(edge e) const { return edges.values.get(e.id); }
  // The node default.
  NodeConstRef getNodeDefaultValue() const { return nodes.defaultValue; }
  // The edge default.
  EdgeConstRef getEdgeDefaultValue() const { return edges.defaultValue; }

protected:
  // One element kind's values: its store and the default. Invariant: defaultValue equals the
  // store's default.
  template <class Value> struct Half {
    MutableContainer<Value> values;
    Value defaultValue;
  };
  Half<NodeValue> nodes;
  Half<EdgeValue> edges;

private:
  template <class ELT> static constexpr bool isNode = std::is_same_v<ELT, node>;
  template <class ELT> using ValueOf = std::conditional_t<isNode<ELT>, NodeValue, EdgeValue>;
  template <class ELT> using DescriptorOf = std::conditional_t<isNode<ELT>, Tnode, Tedge>;
  template <class ELT> using ConstRefOf = const ValueOf<ELT> &;

  // The half of the element kind ELT.
  template <class ELT> Half<ValueOf<ELT>> &half() {
    if constexpr (isNode<ELT>)
      return nodes;
    else
      return edges;
  }
  template <class ELT> const Half<ValueOf<ELT>> &half() const {
    return const_cast<AbstractProperty *>(this)->half<ELT>();
  }

  // The notifications and virtual operations of each element kind, chosen by overloading
  // (kinds without an element take a default-constructed one as a tag).
  void notifyBefore(node n) { this->notifyBeforeSetNodeValue(n); }
  void notifyBefore(edge e) { this->notifyBeforeSetEdgeValue(e); }
  void notifyAfter(node n) { this->notifyAfterSetNodeValue(n); }
  void notifyAfter(edge e) { this->notifyAfterSetEdgeValue(e); }
  void notifyBeforeAll(node) { this->notifyBeforeSetAllNodeValue(); }
  void notifyBeforeAll(edge) { this->notifyBeforeSetAllEdgeValue(); }
  void notifyAfterAll(node) { this->notifyAfterSetAllNodeValue(); }
  void notifyAfterAll(edge) { this->notifyAfterSetAllEdgeValue(); }
  void callSetValue(node n, NodeConstRef v) { setNodeValue(n, v); }
  void callSetValue(edge e, EdgeConstRef v) { setEdgeValue(e, v); }
  Iterator<node> *callGetNonDefaultValuated(node, const Graph *g) const {
    return getNonDefaultValuatedNodes(g);
  }
  Iterator<edge> *callGetNonDefaultValuated(edge, const Graph *g) const {
    return getNonDefaultValuatedEdges(g);
  }

  // Writes, copies and queries (cxx/AbstractProperty.cxx).
  template <class ELT> void writeValue(ELT e, ConstRefOf<ELT> v);
  template <class ELT>
  void writeValues(const std::vector<ELT> &order, std::vector<ValueOf<ELT>> &values);
  template <class ELT> void writeAll(ConstRefOf<ELT> v);
  template <class ELT> void changeDefault(ConstRefOf<ELT> v);
  template <class ELT> void writeToGraph(ConstRefOf<ELT> v, const Graph *g);
  template <class ELT>
  bool copyElement(ELT dst, ELT src, PropertyInterface *from, bool ifNotDefault);
  template <class ELT> void copyStoredValues(AbstractProperty &other);
  template <class ELT> void copySharedElements(AbstractProperty &other);
  template <class ELT> Iterator<ELT> *elementsEqualTo(ConstRefOf<ELT> v, const Graph *g) const;
  template <class ELT> Iterator<ELT> *newGraphWalk(const Graph *g, ConstRefOf<ELT> v) const;
  template <class ELT> Iterator<ELT> *nonDefaultElements(const Graph *g) const;
  template <class ELT> bool hasNonDefault(const Graph *g) const;
  template <class ELT> unsigned int countNonDefault(const Graph *g) const;

  // Text, type-erased and binary forms (cxx/AbstractPropertyForms.cxx).
  // Parses `text` as a value of kind ELT and hands it to `write`; false when it does not parse.
  template <class ELT, class Write> static bool parseThen(const std::string &text, Write write);
  // Hands the value `value` holds to `write` when it is a TypedValueContainer of kind ELT.
  template <class ELT, class Write> static void withTypedValue(const DataMem *value, Write write);
  template <class ELT> DataMem *storedDataMem(ELT e) const;
  template <class ELT> bool readDefault(std::istream &is);
  template <class ELT> bool readValue(std::istream &is, ELT e);
};

} // namespace kel

#include "properties/cxx/AbstractProperty.cxx"
#include "properties/cxx/AbstractPropertyForms.cxx"
