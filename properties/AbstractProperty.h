// The typed property template: a value per node and per edge of a graph, kept in two value
// stores with a default each, with observer notifications around every write, default changes
// that keep element values, copy and assignment, ordering, enumeration by value, and the
// text, type-erased, binary and meta-value forms of the generic property interface.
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
// Invariant: nodeDefaultValue equals nodeValues' default, edgeDefaultValue edgeValues'.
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
  void erase(node n) override;
  void erase(edge e) override;
  bool copy(node dst, node src, PropertyInterface *from, bool ifNotDefault = false) override;
  bool copy(edge dst, edge src, PropertyInterface *from, bool ifNotDefault = false) override;
  // Assigns `from` through operator=; a property of another kind (or null) is ignored.
  void copy(PropertyInterface *from) override;

  // --- text forms ---------------------------------------------------------------------------
  std::string getNodeStringValue(node n) const override;
  std::string getEdgeStringValue(edge e) const override;
  bool setNodeStringValue(node n, const std::string &text) override;
  bool setEdgeStringValue(edge e, const std::string &text) override;
  std::string getNodeDefaultStringValue() const override;
  std::string getEdgeDefaultStringValue() const override;
  bool setNodeDefaultStringValue(const std::string &text) override;
  bool setAllNodeStringValue(const std::string &text) override;
  bool setAllNodeStringValue(const std::string &text, const Graph *g) override;
  bool setStringValueToGraphNodes(const std::string &text, const Graph *g) override;
  bool setEdgeDefaultStringValue(const std::string &text) override;
  bool setAllEdgeStringValue(const std::string &text) override;
  bool setAllEdgeStringValue(const std::string &text, const Graph *g) override;
  bool setStringValueToGraphEdges(const std::string &text, const Graph *g) override;

  // --- type-erased forms (TypedValueContainer of the value type; setters ignore others) ----
  DataMem *getNodeDefaultDataMemValue() const override;
  DataMem *getEdgeDefaultDataMemValue() const override;
  void setAllNodeDataMemValue(const DataMem *value) override;
  void setAllEdgeDataMemValue(const DataMem *value) override;
  DataMem *getNodeDataMemValue(node n) const override;
  DataMem *getEdgeDataMemValue(edge e) const override;
  DataMem *getNonDefaultDataMemValue(node n) const override;
  DataMem *getNonDefaultDataMemValue(edge e) const override;
  void setNodeDataMemValue(node n, const DataMem *value) override;
  void setEdgeDataMemValue(edge e, const DataMem *value) override;

  // --- non-default queries ------------------------------------------------------------------
  // A property without a name always keeps only elements of g (of its graph when g is null);
  // a named one filters only for a g other than its graph. With g null, has/numberOf answer
  // from the stored-value count, without any filter.
  Iterator<node> *getNonDefaultValuatedNodes(const Graph *g = nullptr) const override;
  bool hasNonDefaultValuatedNodes(const Graph *g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedNodes(const Graph *g = nullptr) const override;
  Iterator<edge> *getNonDefaultValuatedEdges(const Graph *g = nullptr) const override;
  bool hasNonDefaultValuatedEdges(const Graph *g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedEdges(const Graph *g = nullptr) const override;

  // --- binary forms (reads never notify) ------------------------------------------------------
  unsigned int nodeValueSize() const override;
  void writeNodeDefaultValue(std::ostream &os) const override;
  void writeNodeValue(std::ostream &os, node n) const override;
  // Reads a new default and resets every node to it; on failure nothing changes.
  bool readNodeDefaultValue(std::istream &is) override;
  bool readNodeValue(std::istream &is, node n) override;
  unsigned int edgeValueSize() const override;
  void writeEdgeDefaultValue(std::ostream &os) const override;
  void writeEdgeValue(std::ostream &os, edge e) const override;
  bool readEdgeDefaultValue(std::istream &is) override;
  bool readEdgeValue(std::istream &is, edge e) override;

  // --- meta values ----------------------------------------------------------------------------
  void computeMetaValue(node metaNode, Graph *subGraph, Graph *metaGraph) override;
  void computeMetaValue(edge metaEdge, Iterator<edge> *underlyingEdges, Graph *metaGraph) override;
  // Installs `calculator` (null removes it). One that is not this property's
  // MetaValueCalculator kind is reported on warning() and the process aborts.
  void setMetaValueCalculator(PropertyInterface::MetaValueCalculator *calculator) override;

  int compare(node a, node b) const override;
  int compare(edge a, edge b) const override;

  // --- typed operations -----------------------------------------------------------------------
  // Nodes whose value equals v: the stored ones (no graph filter) when v is not the default,
  // else a walk over the graph; over g when g is neither null nor the property's graph.
  virtual Iterator<node> *getNodesEqualTo(NodeConstRef v, const Graph *g = nullptr) const;
  virtual Iterator<edge> *getEdgesEqualTo(EdgeConstRef v, const Graph *g = nullptr) const;
  // Stores v for the element, with before and after notifications (even when unchanged).
  virtual void setNodeValue(node n, NodeConstRef v);
  virtual void setEdgeValue(edge e, EdgeConstRef v);
  // v becomes the default and every node reads it; one before/after pair of notifications.
  virtual void setAllNodeValue(NodeConstRef v);
  // v becomes the default while every node of the graph keeps its value; no notification.
  virtual void setNodeDefaultValue(NodeConstRef v);
  // The same as setValueToGraphNodes(v, g).
  virtual void setAllNodeValue(NodeConstRef v, const Graph *g);
  // setNodeValue(n, v) for every node of g, when g is the property's graph or one of its
  // descendants; otherwise (also for a null g) nothing happens.
  virtual void setValueToGraphNodes(NodeConstRef v, const Graph *g);
  virtual void setEdgeDefaultValue(EdgeConstRef v);
  virtual void setAllEdgeValue(EdgeConstRef v);
  virtual void setAllEdgeValue(EdgeConstRef v, const Graph *g);
  virtual void setValueToGraphEdges(EdgeConstRef v, const Graph *g);
  // Same graph: defaults and every stored value of `other` are copied. Different graphs: the
  // elements held by both graphs get other's values; defaults are kept. A property without a
  // graph adopts other's first. Assigning a property to itself does nothing. Runs
  // clone_handler(other) last.
  virtual AbstractProperty &operator=(AbstractProperty &other);
  // Hook for concrete classes, run at the end of operator=; does nothing here.
  virtual void clone_handler(AbstractProperty &other);

  // The node's value in place: its stored value, else the default. Safe for concurrent readers.
  NodeConstRef nodeValue(node n) const { return nodeValues.get(n.id); }
  // The edge's value in place: its stored value, else the default.
  EdgeConstRef edgeValue(edge e) const { return edgeValues.get(e.id); }
  // The node default.
  NodeConstRef getNodeDefaultValue() const { return nodeDefaultValue; }
  // The edge default.
  EdgeConstRef getEdgeDefaultValue() const { return edgeDefaultValue; }

protected:
  MutableContainer<NodeValue> nodeValues;
  MutableContainer<EdgeValue> edgeValues;
  NodeValue nodeDefaultValue;
  EdgeValue edgeDefaultValue;

private:
  // Node and edge halves are written once as templates over the element kind ELT.
  template <class ELT> static constexpr bool isNode = std::is_same_v<ELT, node>;
  template <class ELT> using ValueOf = std::conditional_t<isNode<ELT>, NodeValue, EdgeValue>;
  template <class ELT> using DescriptorOf = std::conditional_t<isNode<ELT>, Tnode, Tedge>;
  template <class ELT> using ConstRefOf = const ValueOf<ELT> &;

  template <class ELT> MutableContainer<ValueOf<ELT>> &valuesOf();
  template <class ELT> const MutableContainer<ValueOf<ELT>> &valuesOf() const;
  template <class ELT> ValueOf<ELT> &defaultOf();
  template <class ELT> const ValueOf<ELT> &defaultOf() const;
  template <class ELT> void notifyBefore(ELT e);
  template <class ELT> void notifyAfter(ELT e);
  template <class ELT> void notifyBeforeAll();
  template <class ELT> void notifyAfterAll();

  // Calls of the virtual typed operations, chosen by element kind.
  template <class ELT> void callSetValue(ELT e, ConstRefOf<ELT> v);
  template <class ELT> void callSetAllValue(ConstRefOf<ELT> v);
  template <class ELT> void callSetDefaultValue(ConstRefOf<ELT> v);
  template <class ELT> void callSetValueToGraph(ConstRefOf<ELT> v, const Graph *g);
  template <class ELT> Iterator<ELT> *callGetNonDefaultValuated(const Graph *g) const;

  template <class ELT> void setValueImpl(ELT e, ConstRefOf<ELT> v);
  template <class ELT> void setAllValueImpl(ConstRefOf<ELT> v);
  template <class ELT> void setDefaultValueImpl(ConstRefOf<ELT> v);
  template <class ELT> void setValueToGraphImpl(ConstRefOf<ELT> v, const Graph *g);
  template <class ELT> bool copyImpl(ELT dst, ELT src, PropertyInterface *from, bool ifNotDefault);
  template <class ELT> void copyStoredValues(AbstractProperty &other);
  template <class ELT> void copySharedElements(AbstractProperty &other);
  template <class ELT> Iterator<ELT> *equalToImpl(ConstRefOf<ELT> v, const Graph *g) const;
  template <class ELT> Iterator<ELT> *newGraphWalk(const Graph *g, ConstRefOf<ELT> v) const;
  template <class ELT> Iterator<ELT> *nonDefaultImpl(const Graph *g) const;
  template <class ELT> bool hasNonDefaultImpl(const Graph *g) const;
  template <class ELT> unsigned int countNonDefaultImpl(const Graph *g) const;
  template <class ELT> bool setStringImpl(ELT e, const std::string &text);
  template <class ELT> bool setDefaultStringImpl(const std::string &text);
  template <class ELT> bool setAllStringImpl(const std::string &text);
  template <class ELT> bool setStringToGraphImpl(const std::string &text, const Graph *g);
  template <class ELT> DataMem *nonDefaultDataMemImpl(ELT e) const;
  template <class ELT> void setDataMemImpl(ELT e, const DataMem *value);
  template <class ELT> void setAllDataMemImpl(const DataMem *value);
  template <class ELT> bool readDefaultImpl(std::istream &is);
  template <class ELT> bool readValueImpl(std::istream &is, ELT e);
};

} // namespace kel

#include "properties/cxx/AbstractProperty.cxx"
