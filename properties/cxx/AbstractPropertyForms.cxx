// Template bodies of AbstractProperty's generic forms: parsing text, unwrapping type-erased
// values, binary reads, and the meta-value calculator; included by AbstractProperty.h.
#include "host/Streams.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <typeinfo>

namespace kel {

// --- text and type-erased forms ---------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT, class Write>
bool AbstractProperty<Tnode, Tedge, Tprop>::parseThen(const std::string &text, Write write) {
  // Parsing fills a local first, so text that fails to parse never reaches write.
  ValueOf<ELT> v{};
  if (!DescriptorOf<ELT>::fromString(v, text))
    return false;
  write(v);
  return true;
}

// A null value or a container of another type makes the cast yield null; write is then not called,
// and the caller gets no sign of it.
template <class Tnode, class Tedge, class Tprop>
template <class ELT, class Write>
void AbstractProperty<Tnode, Tedge, Tprop>::withTypedValue(const DataMem *value, Write write) {
  if (auto *typed = dynamic_cast<const TypedValueContainer<ValueOf<ELT>> *>(value))
    write(typed->value);
}

// A null result means that e has the default value, not that something failed; otherwise the
// caller gets a newly allocated container.
template <class Tnode, class Tedge, class Tprop>
template <class ELT>
DataMem *AbstractProperty<Tnode, Tedge, Tprop>::storedDataMem(ELT e) const {
  bool notDefault = false;
  const ValueOf<ELT> &v = half<ELT>().values.get(e.id, notDefault);
  return notDefault ? new TypedValueContainer<ValueOf<ELT>>(v) : nullptr;
}

// --- binary forms -----------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::readDefault(std::istream &is) {
  ValueOf<ELT> value{};
  if (!DescriptorOf<ELT>::readb(is, value))
    return false;
  // The order matters: setAll clones value and drops every value stored so far, and only then may
  // value be moved from. Swapped, setAll could clone a moved-from value.
  half<ELT>().values.setAll(value);
  half<ELT>().defaultValue = std::move(value);
  return true;
}

// Has to come after readDefault for the same kind of element, since the setAll there would wipe
// the values read earlier.
template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::readValue(std::istream &is, ELT e) {
  ValueOf<ELT> value{};
  if (!DescriptorOf<ELT>::readb(is, value))
    return false;
  // A value equal to the container's default is not stored: set removes whatever e.id held
  // instead. With false, removing a slot that already holds the default leaves the count of stored
  // values alone.
  half<ELT>().values.set(e.id, value, false);
  return true;
}

// --- meta values ------------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::MetaValueCalculator::computeMetaNodeValue(
    AbstractProperty *, node, Graph *, Graph *) {}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::MetaValueCalculator::computeMetaEdgeValue(
    AbstractProperty *, edge, Iterator<edge> *, Graph *) {}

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
  // Without a calculator nothing happens, and underlyingEdges is neither advanced nor deleted
  // here.
  if (auto *calculator = static_cast<MetaValueCalculator *>(this->metaValueCalculator))
    calculator->computeMetaEdgeValue(this, metaEdge, underlyingEdges, metaGraph);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setMetaValueCalculator(
    PropertyInterface::MetaValueCalculator *calculator) {
  // Null passes this check and uninstalls the calculator, after which both computeMetaValue forms
  // do nothing.
  if (calculator != nullptr && dynamic_cast<MetaValueCalculator *>(calculator) == nullptr) {
    warning() << "Warning : " << __PRETTY_FUNCTION__ << " ... invalid conversion of "
              << typeid(PropertyInterface::MetaValueCalculator *).name() << "into "
              << typeid(MetaValueCalculator *).name() << std::endl;
    // Going on would install a pointer that the unchecked static_casts in computeMetaValue turn
    // into undefined behaviour.
    std::abort();
  }
  this->metaValueCalculator = calculator;
}

} // namespace kel
