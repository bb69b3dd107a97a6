// The host's plain property kinds: the template instantiations and the few operations each
// kind supplies itself.
#include "properties/Properties.h"

namespace kel {

// Emits the single compiled copy of six property template instantiations; the header declares them
// extern, so units that include it link to these instead of generating their own. Each concrete
// class adds only a constructor that forwards graph and name, a factory for another property of
// its kind, and a type name. Storage, defaults, writes and queries come from the template. An
// extern line in the header without its counterpart here would leave the template's members
// undefined at link time.
template class AbstractProperty<DoubleType, DoubleType>;
template class AbstractProperty<IntegerType, IntegerType>;
template class AbstractProperty<BooleanType, BooleanType>;
template class AbstractProperty<PointType, LineType>;
template class AbstractProperty<SizeType, SizeType>;
template class AbstractProperty<StringType, StringType>;

DoubleProperty::DoubleProperty(Graph *graph, const std::string &name)
    : AbstractProperty<DoubleType, DoubleType>(graph, name) {}

// The result is a new heap object that starts from the type's built-in defaults: neither this
// property's values nor a default changed later are carried over. Whoever receives the raw pointer
// must see to its deletion.
PropertyInterface *DoubleProperty::clonePrototype(Graph *graph, const std::string &name) const {
  return new DoubleProperty(graph, name);
}

const std::string &DoubleProperty::getTypename() const {
  return DoubleType::typeName();
}

IntegerProperty::IntegerProperty(Graph *graph, const std::string &name)
    : AbstractProperty<IntegerType, IntegerType>(graph, name) {}

PropertyInterface *IntegerProperty::clonePrototype(Graph *graph, const std::string &name) const {
  return new IntegerProperty(graph, name);
}

const std::string &IntegerProperty::getTypename() const {
  return IntegerType::typeName();
}

BooleanProperty::BooleanProperty(Graph *graph, const std::string &name)
    : AbstractProperty<BooleanType, BooleanType>(graph, name) {}

PropertyInterface *BooleanProperty::clonePrototype(Graph *graph, const std::string &name) const {
  return new BooleanProperty(graph, name);
}

const std::string &BooleanProperty::getTypename() const {
  return BooleanType::typeName();
}

LayoutProperty::LayoutProperty(Graph *graph, const std::string &name)
    : AbstractProperty<PointType, LineType>(graph, name) {}

PropertyInterface *LayoutProperty::clonePrototype(Graph *graph, const std::string &name) const {
  return new LayoutProperty(graph, name);
}

const std::string &LayoutProperty::getTypename() const {
  // Nodes and edges use different descriptors here, so neither descriptor's name fits the whole
  // property. The string is static because the caller gets a reference that must outlive the call.
  static const std::string name = "layout";
  return name;
}

SizeProperty::SizeProperty(Graph *graph, const std::string &name)
    : AbstractProperty<SizeType, SizeType>(graph, name) {}

PropertyInterface *SizeProperty::clonePrototype(Graph *graph, const std::string &name) const {
  return new SizeProperty(graph, name);
}

const std::string &SizeProperty::getTypename() const {
  return SizeType::typeName();
}

StringProperty::StringProperty(Graph *graph, const std::string &name)
    : AbstractProperty<StringType, StringType>(graph, name) {}

PropertyInterface *StringProperty::clonePrototype(Graph *graph, const std::string &name) const {
  return new StringProperty(graph, name);
}

const std::string &StringProperty::getTypename() const {
  return StringType::typeName();
}

} // namespace kel
