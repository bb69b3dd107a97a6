// The type-independent face of a graph property: every operation the host calls without
// knowing the value type, and the observer notifications that typed writes send.
#pragma once

#include "DataMem.h"
#include "Element.h"
#include "Iterator.h"
#include "Observable.h"

#include <iosfwd>
#include <string>

namespace kel {

class Graph;

// A property gives every node and every edge of a graph a value (a default unless stored).
// Operations that call others of the property go through the virtual table.
class PropertyInterface : public Observable {
public:
  // Computes the value of a meta-element from the elements it stands for; owned outside.
  class MetaValueCalculator {
  public:
    virtual ~MetaValueCalculator() = default;
  };

  PropertyInterface() = default;
  PropertyInterface(const PropertyInterface &) = delete;
  PropertyInterface &operator=(const PropertyInterface &) = delete;
  ~PropertyInterface() override;

  // The element returns to the default value.
  virtual void erase(node n) = 0;
  virtual void erase(edge e) = 0;
  // Copies the value of `src` in `from` (a property of the same kind) to `dst` of this one;
  // with ifNotDefault, only when `src` holds a stored value. True when `dst` was written.
  virtual bool copy(node dst, node src, PropertyInterface *from, bool ifNotDefault = false) = 0;
  virtual bool copy(edge dst, edge src, PropertyInterface *from, bool ifNotDefault = false) = 0;
  // Assigns the whole of `from` (a property of the same kind) to this one.
  virtual void copy(PropertyInterface *from) = 0;
  // A new, empty property of the same kind for `graph` under `name`, not attached.
  virtual PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const = 0;
  // The kind's name ("double", "vector<coord>", ...).
  virtual const std::string &getTypename() const = 0;

  // Text forms; setters parse first and return false, touching nothing, on bad text.
  virtual std::string getNodeStringValue(node n) const = 0;
  virtual std::string getEdgeStringValue(edge e) const = 0;
  virtual bool setNodeStringValue(node n, const std::string &text) = 0;
  virtual bool setEdgeStringValue(edge e, const std::string &text) = 0;
  virtual std::string getNodeDefaultStringValue() const = 0;
  virtual std::string getEdgeDefaultStringValue() const = 0;
  virtual bool setNodeDefaultStringValue(const std::string &text) = 0;
  virtual bool setAllNodeStringValue(const std::string &text) = 0;
  virtual bool setAllNodeStringValue(const std::string &text, const Graph *g) = 0;
  virtual bool setStringValueToGraphNodes(const std::string &text, const Graph *g) = 0;
  virtual bool setEdgeDefaultStringValue(const std::string &text) = 0;
  virtual bool setAllEdgeStringValue(const std::string &text) = 0;
  virtual bool setAllEdgeStringValue(const std::string &text, const Graph *g) = 0;
  virtual bool setStringValueToGraphEdges(const std::string &text, const Graph *g) = 0;

  // Type-erased forms; every returned DataMem is new and belongs to the caller.
  virtual DataMem *getNodeDefaultDataMemValue() const = 0;
  virtual DataMem *getEdgeDefaultDataMemValue() const = 0;
  virtual void setAllNodeDataMemValue(const DataMem *value) = 0;
  virtual void setAllEdgeDataMemValue(const DataMem *value) = 0;
  virtual DataMem *getNodeDataMemValue(node n) const = 0;
  virtual DataMem *getEdgeDataMemValue(edge e) const = 0;
  // Null when the element holds no stored value.
  virtual DataMem *getNonDefaultDataMemValue(node n) const = 0;
  virtual DataMem *getNonDefaultDataMemValue(edge e) const = 0;
  virtual void setNodeDataMemValue(node n, const DataMem *value) = 0;
  virtual void setEdgeDataMemValue(edge e, const DataMem *value) = 0;

  // Elements holding a non-default value; `g` (may be null) restricts them to a graph.
  virtual Iterator<node> *getNonDefaultValuatedNodes(const Graph *g = nullptr) const = 0;
  virtual bool hasNonDefaultValuatedNodes(const Graph *g = nullptr) const = 0;
  virtual unsigned int numberOfNonDefaultValuatedNodes(const Graph *g = nullptr) const = 0;
  virtual Iterator<edge> *getNonDefaultValuatedEdges(const Graph *g = nullptr) const = 0;
  virtual bool hasNonDefaultValuatedEdges(const Graph *g = nullptr) const = 0;
  virtual unsigned int numberOfNonDefaultValuatedEdges(const Graph *g = nullptr) const = 0;

  // Binary forms. A value size of 0 means values have no fixed size.
  virtual unsigned int nodeValueSize() const = 0;
  virtual void writeNodeDefaultValue(std::ostream &os) const = 0;
  virtual void writeNodeValue(std::ostream &os, node n) const = 0;
  virtual bool readNodeDefaultValue(std::istream &is) = 0;
  virtual bool readNodeValue(std::istream &is, node n) = 0;
  virtual unsigned int edgeValueSize() const = 0;
  virtual void writeEdgeDefaultValue(std::ostream &os) const = 0;
  virtual void writeEdgeValue(std::ostream &os, edge e) const = 0;
  virtual bool readEdgeDefaultValue(std::istream &is) = 0;
  virtual bool readEdgeValue(std::istream &is, edge e) = 0;

  // Meta values, delegated to the installed calculator (nothing without one).
  virtual void computeMetaValue(node metaNode, Graph *subGraph, Graph *metaGraph) = 0;
  virtual void computeMetaValue(edge metaEdge, Iterator<edge> *underlyingEdges,
                                Graph *metaGraph) = 0;
  virtual void setMetaValueCalculator(MetaValueCalculator *calculator) = 0;
  MetaValueCalculator *getMetaValueCalculator() const { return metaValueCalculator; }

  // Orders two elements' values: -1 less, 0 equal, 1 otherwise.
  virtual int compare(node a, node b) const = 0;
  virtual int compare(edge a, edge b) const = 0;

  // The name the property is registered under; empty when it has none.
  const std::string &getName() const { return name; }
  // The graph the property belongs to.
  Graph *getGraph() const { return graph; }

protected:
  void notifyBeforeSetNodeValue(node n) { notify(EventType::BeforeSetNodeValue, n.id); }
  void notifyAfterSetNodeValue(node n) { notify(EventType::AfterSetNodeValue, n.id); }
  void notifyBeforeSetEdgeValue(edge e) { notify(EventType::BeforeSetEdgeValue, e.id); }
  void notifyAfterSetEdgeValue(edge e) { notify(EventType::AfterSetEdgeValue, e.id); }
  void notifyBeforeSetAllNodeValue() { notify(EventType::BeforeSetAllNodeValue, UINT_MAX); }
  void notifyAfterSetAllNodeValue() { notify(EventType::AfterSetAllNodeValue, UINT_MAX); }
  void notifyBeforeSetAllEdgeValue() { notify(EventType::BeforeSetAllEdgeValue, UINT_MAX); }
  void notifyAfterSetAllEdgeValue() { notify(EventType::AfterSetAllEdgeValue, UINT_MAX); }

  std::string name;
  Graph *graph = nullptr;
  MetaValueCalculator *metaValueCalculator = nullptr;

private:
  friend class Graph; // sets `name` when the property is attached
  void notify(EventType type, unsigned int id) { sendEvent(Event{this, type, id}); }
};

// A property whose values are vectors of elements.
class VectorPropertyInterface : public PropertyInterface {
public:
  // Number of elements in the element's value.
  virtual unsigned int getNodeVectorSize(node n) const = 0;
  virtual unsigned int getEdgeVectorSize(edge e) const = 0;
  // Resizes the element's value, filling new places with a default element.
  virtual void resizeNodeValue(node n, unsigned int size) = 0;
  virtual void resizeEdgeValue(edge e, unsigned int size) = 0;
  // The text form of one element at `index` of the element's value; precondition: in range.
  virtual std::string getNodeElementStringValue(node n, unsigned int index) const = 0;
};

} // namespace kel
