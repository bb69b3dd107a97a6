// Template bodies of AbstractProperty; included by AbstractProperty.h. Every public node/edge
// pair forwards to one member template over the element kind.
#include "host/Streams.h"

#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <typeinfo>

namespace kel {

template <class T> int compareValues(const T &a, const T &b) {
  if (a < b)
    return -1;
  return a == b ? 0 : 1;
}

template <class T, class A>
int compareValues(const std::vector<T, A> &a, const std::vector<T, A> &b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == a.size() || a[i] < b[i])
      return -1;
    if (b[i] < a[i])
      break;
  }
  return a == b ? 0 : 1;
}

// --- calculator -----------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::MetaValueCalculator::computeMetaNodeValue(
    AbstractProperty *, node, Graph *, Graph *) {}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::MetaValueCalculator::computeMetaEdgeValue(
    AbstractProperty *, edge, Iterator<edge> *, Graph *) {}

// --- construction ---------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
AbstractProperty<Tnode, Tedge, Tprop>::AbstractProperty(Graph *graph, const std::string &name) {
  this->graph = graph;
  this->name = name;
  nodeDefaultValue = Tnode::defaultValue();
  edgeDefaultValue = Tedge::defaultValue();
  nodeValues.setAll(nodeDefaultValue);
  edgeValues.setAll(edgeDefaultValue);
  this->metaValueCalculator = nullptr;
}

// --- element-kind plumbing ------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
auto AbstractProperty<Tnode, Tedge, Tprop>::valuesOf() -> MutableContainer<ValueOf<ELT>> & {
  if constexpr (isNode<ELT>)
    return nodeValues;
  else
    return edgeValues;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
auto AbstractProperty<Tnode, Tedge, Tprop>::valuesOf() const
    -> const MutableContainer<ValueOf<ELT>> & {
  if constexpr (isNode<ELT>)
    return nodeValues;
  else
    return edgeValues;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
auto AbstractProperty<Tnode, Tedge, Tprop>::defaultOf() -> ValueOf<ELT> & {
  if constexpr (isNode<ELT>)
    return nodeDefaultValue;
  else
    return edgeDefaultValue;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
auto AbstractProperty<Tnode, Tedge, Tprop>::defaultOf() const -> const ValueOf<ELT> & {
  if constexpr (isNode<ELT>)
    return nodeDefaultValue;
  else
    return edgeDefaultValue;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::notifyBefore(ELT e) {
  if constexpr (isNode<ELT>)
    this->notifyBeforeSetNodeValue(e);
  else
    this->notifyBeforeSetEdgeValue(e);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::notifyAfter(ELT e) {
  if constexpr (isNode<ELT>)
    this->notifyAfterSetNodeValue(e);
  else
    this->notifyAfterSetEdgeValue(e);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::notifyBeforeAll() {
  if constexpr (isNode<ELT>)
    this->notifyBeforeSetAllNodeValue();
  else
    this->notifyBeforeSetAllEdgeValue();
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::notifyAfterAll() {
  if constexpr (isNode<ELT>)
    this->notifyAfterSetAllNodeValue();
  else
    this->notifyAfterSetAllEdgeValue();
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::callSetValue(ELT e, ConstRefOf<ELT> v) {
  if constexpr (isNode<ELT>)
    setNodeValue(e, v);
  else
    setEdgeValue(e, v);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::callSetAllValue(ConstRefOf<ELT> v) {
  if constexpr (isNode<ELT>)
    setAllNodeValue(v);
  else
    setAllEdgeValue(v);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::callSetDefaultValue(ConstRefOf<ELT> v) {
  if constexpr (isNode<ELT>)
    setNodeDefaultValue(v);
  else
    setEdgeDefaultValue(v);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::callSetValueToGraph(ConstRefOf<ELT> v, const Graph *g) {
  if constexpr (isNode<ELT>)
    setValueToGraphNodes(v, g);
  else
    setValueToGraphEdges(v, g);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
Iterator<ELT> *
AbstractProperty<Tnode, Tedge, Tprop>::callGetNonDefaultValuated(const Graph *g) const {
  if constexpr (isNode<ELT>)
    return getNonDefaultValuatedNodes(g);
  else
    return getNonDefaultValuatedEdges(g);
}

// --- typed writes ---------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::setValueImpl(ELT e, ConstRefOf<ELT> v) {
  notifyBefore(e);
  valuesOf<ELT>().set(e.id, v, false);
  notifyAfter(e);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllValueImpl(ConstRefOf<ELT> v) {
  notifyBeforeAll<ELT>();
  // v may refer to a value of this property, which setAll releases: work from a copy.
  ValueOf<ELT> newDefault(v);
  valuesOf<ELT>().setAll(newDefault);
  defaultOf<ELT>() = std::move(newDefault);
  notifyAfterAll<ELT>();
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::setDefaultValueImpl(ConstRefOf<ELT> v) {
  if (v == defaultOf<ELT>())
    return;
  // v may refer to a stored value that the re-stores below release.
  const ValueOf<ELT> newDefault(v);
  const ValueOf<ELT> oldDefault(defaultOf<ELT>());
  MutableContainer<ValueOf<ELT>> &values = valuesOf<ELT>();
  std::vector<ELT> oldDefaultHolders;
  std::vector<ELT> newDefaultHolders;
  if (this->graph != nullptr) {
    for (ELT e : graphElementArray(this->graph, ELT())) {
      const ValueOf<ELT> &w = values.get(e.id);
      if (w == oldDefault)
        oldDefaultHolders.push_back(e);
      else if (w == newDefault)
        newDefaultHolders.push_back(e);
    }
  }
  defaultOf<ELT>() = newDefault;
  values.replaceDefault(newDefault);
  for (ELT e : oldDefaultHolders)
    values.set(e.id, oldDefault, false);
  for (ELT e : newDefaultHolders)
    values.set(e.id, newDefault, true);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::setValueToGraphImpl(ConstRefOf<ELT> v, const Graph *g) {
  if (g == nullptr || this->graph == nullptr ||
      (g != this->graph && !this->graph->hasDescendant(g)))
    return;
  // v may refer to a stored value that one of the writes replaces.
  const ValueOf<ELT> value(v);
  for (ELT e : graphElementArray(g, ELT()))
    callSetValue(e, value);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setNodeValue(node n, NodeConstRef v) {
  setValueImpl(n, v);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setEdgeValue(edge e, EdgeConstRef v) {
  setValueImpl(e, v);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeValue(NodeConstRef v) {
  setAllValueImpl<node>(v);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeValue(EdgeConstRef v) {
  setAllValueImpl<edge>(v);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setNodeDefaultValue(NodeConstRef v) {
  setDefaultValueImpl<node>(v);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setEdgeDefaultValue(EdgeConstRef v) {
  setDefaultValueImpl<edge>(v);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeValue(NodeConstRef v, const Graph *g) {
  setValueToGraphNodes(v, g);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeValue(EdgeConstRef v, const Graph *g) {
  setValueToGraphEdges(v, g);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setValueToGraphNodes(NodeConstRef v, const Graph *g) {
  setValueToGraphImpl<node>(v, g);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setValueToGraphEdges(EdgeConstRef v, const Graph *g) {
  setValueToGraphImpl<edge>(v, g);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::erase(node n) {
  setNodeValue(n, nodeDefaultValue);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::erase(edge e) {
  setEdgeValue(e, edgeDefaultValue);
}

// --- copy and assignment --------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::copyImpl(ELT dst, ELT src, PropertyInterface *from,
                                                     bool ifNotDefault) {
  auto *source = dynamic_cast<AbstractProperty *>(from);
  if (source == nullptr)
    return false;
  bool notDefault = false;
  const ValueOf<ELT> &w = source->template valuesOf<ELT>().get(src.id, notDefault);
  if (ifNotDefault && !notDefault)
    return false;
  if (source == this) {
    // Writing dst may release the copy w refers to.
    const ValueOf<ELT> value(w);
    callSetValue(dst, value);
  } else {
    callSetValue(dst, w);
  }
  return true;
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::copy(node dst, node src, PropertyInterface *from,
                                                 bool ifNotDefault) {
  return copyImpl(dst, src, from, ifNotDefault);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::copy(edge dst, edge src, PropertyInterface *from,
                                                 bool ifNotDefault) {
  return copyImpl(dst, src, from, ifNotDefault);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::copy(PropertyInterface *from) {
  if (auto *source = dynamic_cast<AbstractProperty *>(from))
    *this = *source;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::copyStoredValues(AbstractProperty &other) {
  std::unique_ptr<Iterator<ELT>> it(other.template callGetNonDefaultValuated<ELT>(nullptr));
  while (it->hasNext()) {
    const ELT e = it->next();
    callSetValue(e, other.template valuesOf<ELT>().get(e.id));
  }
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::copySharedElements(AbstractProperty &other) {
  if (other.graph == nullptr)
    return;
  for (ELT e : graphElementArray(this->graph, ELT()))
    if (graphContains(other.graph, e))
      callSetValue(e, other.template valuesOf<ELT>().get(e.id));
}

template <class Tnode, class Tedge, class Tprop>
AbstractProperty<Tnode, Tedge, Tprop> &
AbstractProperty<Tnode, Tedge, Tprop>::operator=(AbstractProperty &other) {
  if (&other == this)
    return *this;
  if (this->graph == nullptr)
    this->graph = other.graph;
  if (this->graph == other.graph) {
    setAllNodeValue(NodeValue(other.nodeDefaultValue));
    setAllEdgeValue(EdgeValue(other.edgeDefaultValue));
    copyStoredValues<node>(other);
    copyStoredValues<edge>(other);
  } else {
    copySharedElements<node>(other);
    copySharedElements<edge>(other);
  }
  clone_handler(other);
  return *this;
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::clone_handler(AbstractProperty &) {}

// --- ordering and queries -------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
int AbstractProperty<Tnode, Tedge, Tprop>::compare(node a, node b) const {
  return compareValues(nodeValues.get(a.id), nodeValues.get(b.id));
}

template <class Tnode, class Tedge, class Tprop>
int AbstractProperty<Tnode, Tedge, Tprop>::compare(edge a, edge b) const {
  return compareValues(edgeValues.get(a.id), edgeValues.get(b.id));
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
Iterator<ELT> *AbstractProperty<Tnode, Tedge, Tprop>::newGraphWalk(const Graph *g,
                                                                   ConstRefOf<ELT> v) const {
  if (g == nullptr)
    return new VectorIterator<ELT>({});
  // Pooled: operator new takes the calling thread's slot, which a throwing constructor returns.
  if constexpr (isNode<ELT>)
    return new SGraphNodeIterator<ValueOf<ELT>>(g, nodeValues, v);
  else
    return new SGraphEdgeIterator<ValueOf<ELT>>(g, edgeValues, v);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
Iterator<ELT> *AbstractProperty<Tnode, Tedge, Tprop>::equalToImpl(ConstRefOf<ELT> v,
                                                                  const Graph *g) const {
  if (g != nullptr && g != this->graph)
    return newGraphWalk<ELT>(g, v);
  std::unique_ptr<IteratorValue> stored(valuesOf<ELT>().findAllValues(v, true));
  if (stored == nullptr)
    return newGraphWalk<ELT>(this->graph, v);
  auto *result = new UINTIterator<ELT>(stored.get());
  stored.release();
  return result;
}

template <class Tnode, class Tedge, class Tprop>
Iterator<node> *AbstractProperty<Tnode, Tedge, Tprop>::getNodesEqualTo(NodeConstRef v,
                                                                       const Graph *g) const {
  return equalToImpl<node>(v, g);
}

template <class Tnode, class Tedge, class Tprop>
Iterator<edge> *AbstractProperty<Tnode, Tedge, Tprop>::getEdgesEqualTo(EdgeConstRef v,
                                                                       const Graph *g) const {
  return equalToImpl<edge>(v, g);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
Iterator<ELT> *AbstractProperty<Tnode, Tedge, Tprop>::nonDefaultImpl(const Graph *g) const {
  std::unique_ptr<Iterator<ELT>> stored;
  {
    std::unique_ptr<IteratorValue> ids(valuesOf<ELT>().findAllValues(defaultOf<ELT>(), false));
    if (ids == nullptr) {
      stored.reset(new VectorIterator<ELT>({}));
    } else {
      stored.reset(new UINTIterator<ELT>(ids.get()));
      ids.release();
    }
  }
  const Graph *filter = nullptr;
  if (this->name.empty())
    filter = g != nullptr ? g : this->graph;
  else if (g != nullptr && g != this->graph)
    filter = g;
  if (filter == nullptr)
    return stored.release();
  auto *result = new GraphEltIterator<ELT>(stored.get(), filter);
  stored.release();
  return result;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::hasNonDefaultImpl(const Graph *g) const {
  if (g == nullptr)
    return valuesOf<ELT>().numberOfStoredValues() != 0;
  std::unique_ptr<Iterator<ELT>> it(callGetNonDefaultValuated<ELT>(g));
  return it->hasNext();
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
unsigned int AbstractProperty<Tnode, Tedge, Tprop>::countNonDefaultImpl(const Graph *g) const {
  if (g == nullptr)
    return valuesOf<ELT>().numberOfStoredValues();
  std::unique_ptr<Iterator<ELT>> it(callGetNonDefaultValuated<ELT>(g));
  unsigned int count = 0;
  for (; it->hasNext(); it->next())
    ++count;
  return count;
}

template <class Tnode, class Tedge, class Tprop>
Iterator<node> *
AbstractProperty<Tnode, Tedge, Tprop>::getNonDefaultValuatedNodes(const Graph *g) const {
  return nonDefaultImpl<node>(g);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::hasNonDefaultValuatedNodes(const Graph *g) const {
  return hasNonDefaultImpl<node>(g);
}

template <class Tnode, class Tedge, class Tprop>
unsigned int
AbstractProperty<Tnode, Tedge, Tprop>::numberOfNonDefaultValuatedNodes(const Graph *g) const {
  return countNonDefaultImpl<node>(g);
}

template <class Tnode, class Tedge, class Tprop>
Iterator<edge> *
AbstractProperty<Tnode, Tedge, Tprop>::getNonDefaultValuatedEdges(const Graph *g) const {
  return nonDefaultImpl<edge>(g);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::hasNonDefaultValuatedEdges(const Graph *g) const {
  return hasNonDefaultImpl<edge>(g);
}

template <class Tnode, class Tedge, class Tprop>
unsigned int
AbstractProperty<Tnode, Tedge, Tprop>::numberOfNonDefaultValuatedEdges(const Graph *g) const {
  return countNonDefaultImpl<edge>(g);
}

// --- text forms -----------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::setStringImpl(ELT e, const std::string &text) {
  ValueOf<ELT> v{};
  if (!DescriptorOf<ELT>::fromString(v, text))
    return false;
  callSetValue(e, v);
  return true;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::setDefaultStringImpl(const std::string &text) {
  ValueOf<ELT> v{};
  if (!DescriptorOf<ELT>::fromString(v, text))
    return false;
  callSetDefaultValue<ELT>(v);
  return true;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::setAllStringImpl(const std::string &text) {
  ValueOf<ELT> v{};
  if (!DescriptorOf<ELT>::fromString(v, text))
    return false;
  callSetAllValue<ELT>(v);
  return true;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::setStringToGraphImpl(const std::string &text,
                                                                 const Graph *g) {
  ValueOf<ELT> v{};
  if (!DescriptorOf<ELT>::fromString(v, text))
    return false;
  callSetValueToGraph<ELT>(v, g);
  return true;
}

template <class Tnode, class Tedge, class Tprop>
std::string AbstractProperty<Tnode, Tedge, Tprop>::getNodeStringValue(node n) const {
  return Tnode::toString(nodeValues.get(n.id));
}

template <class Tnode, class Tedge, class Tprop>
std::string AbstractProperty<Tnode, Tedge, Tprop>::getEdgeStringValue(edge e) const {
  return Tedge::toString(edgeValues.get(e.id));
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setNodeStringValue(node n, const std::string &text) {
  return setStringImpl(n, text);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setEdgeStringValue(edge e, const std::string &text) {
  return setStringImpl(e, text);
}

template <class Tnode, class Tedge, class Tprop>
std::string AbstractProperty<Tnode, Tedge, Tprop>::getNodeDefaultStringValue() const {
  return Tnode::toString(nodeDefaultValue);
}

template <class Tnode, class Tedge, class Tprop>
std::string AbstractProperty<Tnode, Tedge, Tprop>::getEdgeDefaultStringValue() const {
  return Tedge::toString(edgeDefaultValue);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setNodeDefaultStringValue(const std::string &text) {
  return setDefaultStringImpl<node>(text);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setEdgeDefaultStringValue(const std::string &text) {
  return setDefaultStringImpl<edge>(text);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeStringValue(const std::string &text) {
  return setAllStringImpl<node>(text);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeStringValue(const std::string &text) {
  return setAllStringImpl<edge>(text);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeStringValue(const std::string &text,
                                                                  const Graph *g) {
  return setStringValueToGraphNodes(text, g);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeStringValue(const std::string &text,
                                                                  const Graph *g) {
  return setStringValueToGraphEdges(text, g);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setStringValueToGraphNodes(const std::string &text,
                                                                       const Graph *g) {
  return setStringToGraphImpl<node>(text, g);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setStringValueToGraphEdges(const std::string &text,
                                                                       const Graph *g) {
  return setStringToGraphImpl<edge>(text, g);
}

// --- type-erased forms ----------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
DataMem *AbstractProperty<Tnode, Tedge, Tprop>::nonDefaultDataMemImpl(ELT e) const {
  bool notDefault = false;
  const ValueOf<ELT> &v = valuesOf<ELT>().get(e.id, notDefault);
  return notDefault ? new TypedValueContainer<ValueOf<ELT>>(v) : nullptr;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::setDataMemImpl(ELT e, const DataMem *value) {
  if (auto *typed = dynamic_cast<const TypedValueContainer<ValueOf<ELT>> *>(value))
    callSetValue(e, typed->value);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllDataMemImpl(const DataMem *value) {
  if (auto *typed = dynamic_cast<const TypedValueContainer<ValueOf<ELT>> *>(value))
    callSetAllValue<ELT>(typed->value);
}

template <class Tnode, class Tedge, class Tprop>
DataMem *AbstractProperty<Tnode, Tedge, Tprop>::getNodeDefaultDataMemValue() const {
  return new TypedValueContainer<NodeValue>(nodeDefaultValue);
}

template <class Tnode, class Tedge, class Tprop>
DataMem *AbstractProperty<Tnode, Tedge, Tprop>::getEdgeDefaultDataMemValue() const {
  return new TypedValueContainer<EdgeValue>(edgeDefaultValue);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeDataMemValue(const DataMem *value) {
  setAllDataMemImpl<node>(value);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeDataMemValue(const DataMem *value) {
  setAllDataMemImpl<edge>(value);
}

template <class Tnode, class Tedge, class Tprop>
DataMem *AbstractProperty<Tnode, Tedge, Tprop>::getNodeDataMemValue(node n) const {
  return new TypedValueContainer<NodeValue>(nodeValues.get(n.id));
}

template <class Tnode, class Tedge, class Tprop>
DataMem *AbstractProperty<Tnode, Tedge, Tprop>::getEdgeDataMemValue(edge e) const {
  return new TypedValueContainer<EdgeValue>(edgeValues.get(e.id));
}

template <class Tnode, class Tedge, class Tprop>
DataMem *AbstractProperty<Tnode, Tedge, Tprop>::getNonDefaultDataMemValue(node n) const {
  return nonDefaultDataMemImpl(n);
}

template <class Tnode, class Tedge, class Tprop>
DataMem *AbstractProperty<Tnode, Tedge, Tprop>::getNonDefaultDataMemValue(edge e) const {
  return nonDefaultDataMemImpl(e);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setNodeDataMemValue(node n, const DataMem *value) {
  setDataMemImpl(n, value);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setEdgeDataMemValue(edge e, const DataMem *value) {
  setDataMemImpl(e, value);
}

// --- binary forms ---------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::readDefaultImpl(std::istream &is) {
  ValueOf<ELT> value{};
  if (!DescriptorOf<ELT>::readb(is, value))
    return false;
  valuesOf<ELT>().setAll(value);
  defaultOf<ELT>() = std::move(value);
  return true;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::readValueImpl(std::istream &is, ELT e) {
  ValueOf<ELT> value{};
  if (!DescriptorOf<ELT>::readb(is, value))
    return false;
  valuesOf<ELT>().set(e.id, value, false);
  return true;
}

template <class Tnode, class Tedge, class Tprop>
unsigned int AbstractProperty<Tnode, Tedge, Tprop>::nodeValueSize() const {
  return Tnode::valueSize();
}

template <class Tnode, class Tedge, class Tprop>
unsigned int AbstractProperty<Tnode, Tedge, Tprop>::edgeValueSize() const {
  return Tedge::valueSize();
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::writeNodeDefaultValue(std::ostream &os) const {
  Tnode::writeb(os, nodeDefaultValue);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::writeEdgeDefaultValue(std::ostream &os) const {
  Tedge::writeb(os, edgeDefaultValue);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::writeNodeValue(std::ostream &os, node n) const {
  Tnode::writeb(os, nodeValues.get(n.id));
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::writeEdgeValue(std::ostream &os, edge e) const {
  Tedge::writeb(os, edgeValues.get(e.id));
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::readNodeDefaultValue(std::istream &is) {
  return readDefaultImpl<node>(is);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::readEdgeDefaultValue(std::istream &is) {
  return readDefaultImpl<edge>(is);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::readNodeValue(std::istream &is, node n) {
  return readValueImpl(is, n);
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::readEdgeValue(std::istream &is, edge e) {
  return readValueImpl(is, e);
}

// --- meta values ----------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::computeMetaValue(node metaNode, Graph *subGraph,
                                                             Graph *metaGraph) {
  // Only calculators of this kind are ever installed (setMetaValueCalculator checks).
  if (auto *calculator = static_cast<MetaValueCalculator *>(this->metaValueCalculator))
    calculator->computeMetaNodeValue(this, metaNode, subGraph, metaGraph);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::computeMetaValue(edge metaEdge,
                                                             Iterator<edge> *underlyingEdges,
                                                             Graph *metaGraph) {
  if (auto *calculator = static_cast<MetaValueCalculator *>(this->metaValueCalculator))
    calculator->computeMetaEdgeValue(this, metaEdge, underlyingEdges, metaGraph);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setMetaValueCalculator(
    PropertyInterface::MetaValueCalculator *calculator) {
  if (calculator != nullptr && dynamic_cast<MetaValueCalculator *>(calculator) == nullptr) {
    warning() << "Warning : " << __PRETTY_FUNCTION__ << " ... invalid conversion of "
              << typeid(PropertyInterface::MetaValueCalculator *).name() << "into "
              << typeid(MetaValueCalculator *).name() << std::endl;
    std::abort();
  }
  this->metaValueCalculator = calculator;
}

} // namespace kel
