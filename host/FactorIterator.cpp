// The graph bookkeeping of the host's node and edge iterator bases.
#include "FactorIterator.h"

#include "Graph.h"

namespace kel {

FactorNodeIterator::FactorNodeIterator(const Graph *g) : _parentGraph(g ? g->getRoot() : nullptr) {}

void FactorNodeIterator::enableListening(const Graph *g) {
  if (g)
    const_cast<Graph *>(g)->addListeningIterator();
}

void FactorNodeIterator::disableListening(const Graph *g) {
  if (g)
    const_cast<Graph *>(g)->removeListeningIterator();
}

FactorEdgeIterator::FactorEdgeIterator(const Graph *g) : _parentGraph(g ? g->getRoot() : nullptr) {}

} // namespace kel
