// A property that stores nothing and counts its destructions: enough to watch a graph own,
// replace and delete properties, and to make a property send its notifications.
#pragma once

#include "host/PropertyInterface.h"

#include <string>

namespace sunburst_test {

using namespace kel;

// Derives from the vector interface, so it can stand in where a plain or a vector property is
// expected. Its answers are neutral throughout: strings are empty, sizes are 0, setters refuse and
// DataMem pointers are null.
class StubProperty : public VectorPropertyInterface {
public:
  // `destroyed` (may be null) is incremented when the property is deleted.
  explicit StubProperty(int *destroyed = nullptr, Graph *owner = nullptr) : destroyed_(destroyed) {
    // graph is an inherited member, so it is assigned in the body and cannot appear in the
    // initialiser list.
    graph = owner;
  }
  // The counter belongs to the caller and must outlive the property, since it is written at this
  // late point.
  ~StubProperty() override {
    if (destroyed_)
      ++*destroyed_;
  }

  // The notifications a typed write sends, made callable.
  void setNode(node n) {
    // The pair is sent with no change in between, as there is no value to store. Observers see the
    // before event first, and both carry the id of n.
    notifyBeforeSetNodeValue(n);
    notifyAfterSetNodeValue(n);
  }
  void setAllEdges() {
    notifyBeforeSetAllEdgeValue();
    notifyAfterSetAllEdgeValue();
  }

  void erase(node) override {}
  void erase(edge) override {}
  // False tells the caller that no value was copied.
  bool copy(node, node, PropertyInterface *, bool) override { return false; }
  bool copy(edge, edge, PropertyInterface *, bool) override { return false; }
  void copy(PropertyInterface *) override {}
  // The clone belongs to the given graph but gets no counter, so deleting it does not raise the
  // count of the original. The name is ignored, and the caller receives a new object to own.
  PropertyInterface *clonePrototype(Graph *g, const std::string &) const override {
    return new StubProperty(nullptr, g);
  }
  // The result is a reference, so it stays valid just as long as this property lives.
  const std::string &getTypename() const override { return typeName_; }
  std::string getNodeStringValue(node) const override { return {}; }
  std::string getEdgeStringValue(edge) const override { return {}; }
  // The string setters return false because there is nowhere to keep the value.
  bool setNodeStringValue(node, const std::string &) override { return false; }
  bool setEdgeStringValue(edge, const std::string &) override { return false; }
  std::string getNodeDefaultStringValue() const override { return {}; }
  std::string getEdgeDefaultStringValue() const override { return {}; }
  bool setNodeDefaultStringValue(const std::string &) override { return false; }
  bool setAllNodeStringValue(const std::string &) override { return false; }
  bool setAllNodeStringValue(const std::string &, const Graph *) override { return false; }
  bool setStringValueToGraphNodes(const std::string &, const Graph *) override { return false; }
  bool setEdgeDefaultStringValue(const std::string &) override { return false; }
  bool setAllEdgeStringValue(const std::string &) override { return false; }
  bool setAllEdgeStringValue(const std::string &, const Graph *) override { return false; }
  bool setStringValueToGraphEdges(const std::string &, const Graph *) override { return false; }
  // Null stands for having no value, so a caller gets nothing to free.
  DataMem *getNodeDefaultDataMemValue() const override { return nullptr; }
  DataMem *getEdgeDefaultDataMemValue() const override { return nullptr; }
  void setAllNodeDataMemValue(const DataMem *) override {}
  void setAllEdgeDataMemValue(const DataMem *) override {}
  DataMem *getNodeDataMemValue(node) const override { return nullptr; }
  DataMem *getEdgeDataMemValue(edge) const override { return nullptr; }
  DataMem *getNonDefaultDataMemValue(node) const override { return nullptr; }
  DataMem *getNonDefaultDataMemValue(edge) const override { return nullptr; }
  void setNodeDataMemValue(node, const DataMem *) override {}
  void setEdgeDataMemValue(edge, const DataMem *) override {}
  // An empty iterator is returned instead of null, so a caller's loop simply ends at once. It is
  // allocated with new and passes to the caller. The matching has and numberOf functions agree
  // with it by answering false and 0.
  Iterator<node> *getNonDefaultValuatedNodes(const Graph *) const override {
    return new VectorIterator<node>({});
  }
  bool hasNonDefaultValuatedNodes(const Graph *) const override { return false; }
  unsigned int numberOfNonDefaultValuatedNodes(const Graph *) const override { return 0; }
  Iterator<edge> *getNonDefaultValuatedEdges(const Graph *) const override {
    return new VectorIterator<edge>({});
  }
  bool hasNonDefaultValuatedEdges(const Graph *) const override { return false; }
  unsigned int numberOfNonDefaultValuatedEdges(const Graph *) const override { return 0; }
  // A size of 0 matches the write functions, which put nothing on the stream.
  unsigned int nodeValueSize() const override { return 0; }
  void writeNodeDefaultValue(std::ostream &) const override {}
  void writeNodeValue(std::ostream &, node) const override {}
  // Reading reports failure and consumes nothing from the stream.
  bool readNodeDefaultValue(std::istream &) override { return false; }
  bool readNodeValue(std::istream &, node) override { return false; }
  unsigned int edgeValueSize() const override { return 0; }
  void writeEdgeDefaultValue(std::ostream &) const override {}
  void writeEdgeValue(std::ostream &, edge) const override {}
  bool readEdgeDefaultValue(std::istream &) override { return false; }
  bool readEdgeValue(std::istream &, edge) override { return false; }
  // Nothing is derived for a meta node from the nodes it stands for.
  void computeMetaValue(node, Graph *, Graph *) override {}
  void computeMetaValue(edge, Iterator<edge> *, Graph *) override {}
  // Unlike the other setters, this one keeps its argument. The stub's destructor does not delete
  // the calculator.
  void setMetaValueCalculator(MetaValueCalculator *c) override { metaValueCalculator = c; }
  // All elements compare as equal, so sorting by this property gives no order of its own.
  int compare(node, node) const override { return 0; }
  int compare(edge, edge) const override { return 0; }
  unsigned int getNodeVectorSize(node) const override { return 0; }
  unsigned int getEdgeVectorSize(edge) const override { return 0; }
  void resizeNodeValue(node, unsigned int) override {}
  void resizeEdgeValue(edge, unsigned int) override {}
  std::string getNodeElementStringValue(node, unsigned int) const override { return {}; }

private:
  // Not owned, and null when nobody counts, which is why the destructor tests it.
  int *destroyed_;
  // The name is a member because getTypename returns a reference; a temporary would be gone when
  // the caller read it.
  const std::string typeName_ = "stub";
};

} // namespace sunburst_test
