// The two vector-valued property kinds: a vector of doubles and a vector of points per node and
// per edge. Both are the typed property template with no data of their own.
#pragma once

#include "host/Types.h"
#include "properties/AbstractProperty.h"
#include "properties/SerializableType.h"

#include <string>

namespace kel {

using DoubleVectorPropertyBase =
    AbstractProperty<DoubleVectorType, DoubleVectorType, VectorPropertyInterface>;
using CoordVectorPropertyBase = AbstractProperty<LineType, LineType, VectorPropertyInterface>;

extern template class AbstractProperty<DoubleVectorType, DoubleVectorType, VectorPropertyInterface>;
extern template class AbstractProperty<LineType, LineType, VectorPropertyInterface>;

// A std::vector<double> per node and per edge ("vector<double>").
class DoubleVectorProperty : public DoubleVectorPropertyBase {
public:
  // A property of `graph` under `name`; empty vectors as defaults. Not attached to the graph.
  explicit DoubleVectorProperty(Graph *graph, const std::string &name = "");
  PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const override;
  const std::string &getTypename() const override;
  unsigned int getNodeVectorSize(node n) const override;
  unsigned int getEdgeVectorSize(edge e) const override;
  // New places hold 0; notifies like setNodeValue.
  void resizeNodeValue(node n, unsigned int size) override;
  void resizeEdgeValue(edge e, unsigned int size) override;
  // The element's text, e.g. "1.5"; empty when index is out of range.
  std::string getNodeElementStringValue(node n, unsigned int index) const override;
};

// A std::vector<Coord> per node and per edge ("vector<coord>").
class CoordVectorProperty : public CoordVectorPropertyBase {
public:
  // A property of `graph` under `name`; empty vectors as defaults. Not attached to the graph.
  explicit CoordVectorProperty(Graph *graph, const std::string &name = "");
  PropertyInterface *clonePrototype(Graph *graph, const std::string &name) const override;
  const std::string &getTypename() const override;
  unsigned int getNodeVectorSize(node n) const override;
  unsigned int getEdgeVectorSize(edge e) const override;
  // New places hold (0,0,0); notifies like setNodeValue.
  void resizeNodeValue(node n, unsigned int size) override;
  void resizeEdgeValue(edge e, unsigned int size) override;
  // The element's text, e.g. "(1,2,3)"; empty when index is out of range.
  std::string getNodeElementStringValue(node n, unsigned int index) const override;
};

} // namespace kel
