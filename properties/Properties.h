// The host's plain property kinds, all on the typed property template: doubles, integers,
// booleans, node positions with edge bends, node sizes and strings (node labels).
#pragma once

#include "host/Types.h"
#include "properties/AbstractProperty.h"
#include "properties/SerializableType.h"

#include <string>

namespace kel {

extern template class AbstractProperty<DoubleType, DoubleType>;
extern template class AbstractProperty<IntegerType, IntegerType>;
extern template class AbstractProperty<BooleanType, BooleanType>;
extern template class AbstractProperty<PointType, LineType>;
extern template class AbstractProperty<SizeType, SizeType>;
extern template class AbstractProperty<StringType, StringType>;

// A double per node and per edge, default 0 ("double"). nodeValue may be read by several
// threads at once while nobody writes.
class DoubleProperty : public AbstractProperty<DoubleType, DoubleType> {
public:
  explicit DoubleProperty(Graph *graph, const std::string &name = "");
  PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const override;
  const std::string &getTypename() const override;
};

// An int per node and per edge, default 0 ("int").
class IntegerProperty : public AbstractProperty<IntegerType, IntegerType> {
public:
  explicit IntegerProperty(Graph *graph, const std::string &name = "");
  PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const override;
  const std::string &getTypename() const override;
};

// A bool per node and per edge, default false ("bool").
class BooleanProperty : public AbstractProperty<BooleanType, BooleanType> {
public:
  explicit BooleanProperty(Graph *graph, const std::string &name = "");
  PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const override;
  const std::string &getTypename() const override;
};

// A position (Coord) per node, default (0,0,0), and the list of bends (std::vector<Coord>)
// per edge, default none ("layout").
class LayoutProperty : public AbstractProperty<PointType, LineType> {
public:
  explicit LayoutProperty(Graph *graph, const std::string &name = "");
  PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const override;
  const std::string &getTypename() const override;
};

// A Size per node and per edge, default (1,1,1) ("size").
class SizeProperty : public AbstractProperty<SizeType, SizeType> {
public:
  explicit SizeProperty(Graph *graph, const std::string &name = "");
  PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const override;
  const std::string &getTypename() const override;
};

// A string per node and per edge, default empty ("string"), e.g. node labels.
class StringProperty : public AbstractProperty<StringType, StringType> {
public:
  explicit StringProperty(Graph *graph, const std::string &name = "");
  PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const override;
  const std::string &getTypename() const override;
};

} // namespace kel
