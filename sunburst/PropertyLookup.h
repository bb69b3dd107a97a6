// Finding a graph's result property by name, or creating it: the local form uses only the
// graph's own properties, the shared form also those of its ancestors.
#pragma once

#include "host/Graph.h"
#include "host/PropertyInterface.h"

#include <memory>
#include <string>

namespace sunburst {

// Whether `name` in `graph` (or, with shared, in an ancestor) is either free or held by a T, so
// that the lookup below yields a property.
template <class T>
bool propertyNameUsable(const kel::Graph &graph, const std::string &name, bool shared) {
  const bool present = shared ? graph.hasProperty(name) : graph.hasLocalProperty(name);
  return !present || dynamic_cast<T *>(graph.findProperty(name)) != nullptr;
}

// The T under `name` (the graph's own when local, else the nearest one up the hierarchy), or a
// new T attached to the graph, which then owns it. Null when the name is held by another type.
// If creating or attaching runs out of memory, std::bad_alloc propagates and the graph holds
// no new property (the one under construction is deleted here, never by the graph).
template <class T>
T *findOrCreateProperty(kel::Graph &graph, const std::string &name, bool shared) {
  const bool present = shared ? graph.hasProperty(name) : graph.hasLocalProperty(name);
  if (present)
    return dynamic_cast<T *>(graph.findProperty(name));
  return graph.attachProperty(name, std::make_unique<T>(&graph, name));
}

// The graph's own T under `name`, created when missing; an ancestor's property is shadowed.
template <class T> T *localProperty(kel::Graph &graph, const std::string &name) {
  return findOrCreateProperty<T>(graph, name, false);
}

// The T under `name` in the graph or its nearest ancestor, created in the graph when missing.
template <class T> T *sharedProperty(kel::Graph &graph, const std::string &name) {
  return findOrCreateProperty<T>(graph, name, true);
}

} // namespace sunburst
