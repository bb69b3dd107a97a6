// The vector property kinds: the template instantiations and the vector operations, written
// once for both kinds and for nodes and edges.
#include "properties/VectorProperties.h"

namespace kel {

// Holds the compiled instantiations behind the two vector kinds and implements their size, resize
// and element-text operations. The public methods forward to helper templates, where overloads of
// elementValue and setElementValue hide the difference between nodes and edges, so sizing and
// resizing are written once. Reads look directly at the value the property returns, while a resize
// copies the vector, changes the copy and writes it back through the setter.
template class AbstractProperty<DoubleVectorType, DoubleVectorType, VectorPropertyInterface>;
template class AbstractProperty<LineType, LineType, VectorPropertyInterface>;

namespace {

// decltype(auto) passes on exactly what nodeValue returns. With plain auto a returned reference
// would decay to a value, and each size query would copy the whole vector.
template <class Property> decltype(auto) elementValue(const Property &p, node n) {
  return p.nodeValue(n);
}
template <class Property> decltype(auto) elementValue(const Property &p, edge e) {
  return p.edgeValue(e);
}

template <class Property, class Value> void setElementValue(Property &p, node n, const Value &v) {
  p.setNodeValue(n, v);
}
template <class Property, class Value> void setElementValue(Property &p, edge e, const Value &v) {
  p.setEdgeValue(e, v);
}

template <class Property, class ELT> unsigned int vectorSize(const Property &p, ELT e) {
  return static_cast<unsigned int>(elementValue(p, e).size());
}

// Resizes through the virtual setter, so observers and overriding classes see the write.
template <class Property, class ELT> void resizeValue(Property &p, ELT e, unsigned int size) {
  // Plain auto drops const and reference, so this is an independent copy and the stored vector
  // stays as it was until the setter runs. Growing (1.5, -2) to size 3 writes (1.5, -2, 0);
  // shrinking it to 1 writes (1.5). An unchanged size still goes through the setter.
  auto value = elementValue(p, e);
  value.resize(size);
  setElementValue(p, e, value);
}

template <class ElementType, class Property>
std::string elementText(const Property &p, node n, unsigned int index) {
  const auto &value = p.nodeValue(n);
  // For a vector of two elements, index 1 gives that element's text and index 2 gives an empty
  // string instead of reading past the end.
  return index < value.size() ? ElementType::toString(value[index]) : std::string();
}

} // namespace

DoubleVectorProperty::DoubleVectorProperty(Graph *graph, const std::string &name)
    : DoubleVectorPropertyBase(graph, name) {}

PropertyInterface *DoubleVectorProperty::clonePrototype(Graph *graph,
                                                        const std::string &name) const {
  return new DoubleVectorProperty(graph, name);
}

const std::string &DoubleVectorProperty::getTypename() const {
  return DoubleVectorType::typeName();
}

unsigned int DoubleVectorProperty::getNodeVectorSize(node n) const {
  return vectorSize(*this, n);
}
unsigned int DoubleVectorProperty::getEdgeVectorSize(edge e) const {
  return vectorSize(*this, e);
}
void DoubleVectorProperty::resizeNodeValue(node n, unsigned int size) {
  resizeValue(*this, n, size);
}
void DoubleVectorProperty::resizeEdgeValue(edge e, unsigned int size) {
  resizeValue(*this, e, size);
}
std::string DoubleVectorProperty::getNodeElementStringValue(node n, unsigned int index) const {
  return elementText<DoubleType>(*this, n, index);
}

CoordVectorProperty::CoordVectorProperty(Graph *graph, const std::string &name)
    : CoordVectorPropertyBase(graph, name) {}

PropertyInterface *CoordVectorProperty::clonePrototype(Graph *graph,
                                                       const std::string &name) const {
  return new CoordVectorProperty(graph, name);
}

const std::string &CoordVectorProperty::getTypename() const {
  return LineType::typeName();
}

unsigned int CoordVectorProperty::getNodeVectorSize(node n) const {
  return vectorSize(*this, n);
}
unsigned int CoordVectorProperty::getEdgeVectorSize(edge e) const {
  return vectorSize(*this, e);
}
void CoordVectorProperty::resizeNodeValue(node n, unsigned int size) {
  resizeValue(*this, n, size);
}
void CoordVectorProperty::resizeEdgeValue(edge e, unsigned int size) {
  resizeValue(*this, e, size);
}
std::string CoordVectorProperty::getNodeElementStringValue(node n, unsigned int index) const {
  return elementText<PointType>(*this, n, index);
}

} // namespace kel
