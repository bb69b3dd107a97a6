// Bases of the host's node and edge iterators over a graph.
#pragma once

#include "Element.h"
#include "Iterator.h"

namespace kel {

class Graph;

class NodeIterator : public Iterator<node> {};
class EdgeIterator : public Iterator<edge> {};

// A node iterator tied to a graph. While listening, the graph counts it among the iterators
// that must be told of changes (Graph::listeningIteratorCount).
class FactorNodeIterator : public NodeIterator {
public:
  explicit FactorNodeIterator(const Graph *g);
  // Registers this iterator with g. Pair every call with disableListening.
  void enableListening(const Graph *g);
  // Withdraws the registration made by enableListening.
  void disableListening(const Graph *g);

protected:
  Graph *_parentGraph; // the root of the iterated graph
  unsigned int _reserved = 0;
};

// An edge iterator tied to a graph; it never listens.
class FactorEdgeIterator : public EdgeIterator {
public:
  explicit FactorEdgeIterator(const Graph *g);

protected:
  Graph *_parentGraph;
  unsigned int _reserved = 0;
};

} // namespace kel
