// The element iterators that the property queries hand out: raw container ids as node or edge
// handles, a graph-membership filter, and pooled walks over a graph that keep the elements
// whose value equals a wanted one.
#pragma once

#include "host/Element.h"
#include "host/FactorIterator.h"
#include "host/Graph.h"
#include "host/Iterator.h"
#include "properties/MutableContainer.h"
#include "properties/memorypool.h"

#include <vector>

namespace kel {

// Whether g holds the element; one name for nodes and edges so that templates serve both.
inline bool graphContains(const Graph *g, node n) {
  return g->containsNode(n);
}
inline bool graphContains(const Graph *g, edge e) {
  return g->containsEdge(e);
}
// A new iterator over all nodes (all edges) of g, chosen by the type of the second argument.
inline Iterator<node> *graphElements(const Graph *g, node) {
  return g->allNodes();
}
inline Iterator<edge> *graphElements(const Graph *g, edge) {
  return g->allEdges();
}
// The nodes (edges) of g in position order, chosen by the type of the second argument.
inline const std::vector<node> &graphElementArray(const Graph *g, node) {
  return g->nodeArray();
}
inline const std::vector<edge> &graphElementArray(const Graph *g, edge) {
  return g->edgeArray();
}

// Turns an iterator over raw ids into one over handles of type T (node or edge). Owns `source`.
template <class T> class UINTIterator : public Iterator<T> {
public:
  // Takes ownership of `it`, which may be null only if the iterator is never advanced.
  explicit UINTIterator(Iterator<unsigned int> *it) : source(it) {}
  UINTIterator(const UINTIterator &) = delete;
  UINTIterator &operator=(const UINTIterator &) = delete;
  ~UINTIterator() override { delete source; }
  T next() override { return T(source->next()); }
  bool hasNext() override { return source->hasNext(); }

private:
  Iterator<unsigned int> *source;
};

// The walk shared by the two equal-value iterators: all elements of `graph` (nodes or edges,
// as ELT says), keeping those whose value in `values` equals `wanted`, read at each step.
template <class ELT, class V> class EqualValueWalk {
public:
  // Copies the wanted value; the walk starts with start(). Precondition: g is not null and
  // `values` outlives the walk.
  EqualValueWalk(const Graph *g, const MutableContainer<V> &values, const V &value)
      : graph(g), wanted(value), values(&values) {}
  EqualValueWalk(const EqualValueWalk &) = delete;
  EqualValueWalk &operator=(const EqualValueWalk &) = delete;
  ~EqualValueWalk() { delete allElements; }
  // Obtains the graph's iterator over all its elements and finds the first match.
  void start();
  ELT next();
  bool hasNext() const { return current.isValid(); }

  const Graph *graph;

private:
  // Moves `current` to the next match, or to the invalid element when there is none.
  void prepareNext();

  Iterator<ELT> *allElements = nullptr;
  ELT current;
  V wanted;
  const MutableContainer<V> *values;
};

// Walks all nodes of a graph and yields those whose value in a container equals the wanted
// value. Listens to the graph from construction to destruction; memory comes from the calling
// thread's pool (shared by every module, hence exported like MemoryPool).
template <class V>
class [[gnu::visibility("default")]] SGraphNodeIterator : public FactorNodeIterator,
                                                          public MemoryPool<SGraphNodeIterator<V>> {
public:
  // Precondition: g is not null; `values` outlives the iterator and is not changed meanwhile.
  // If anything fails after listening was enabled, the listening is withdrawn first.
  SGraphNodeIterator(const Graph *g, const MutableContainer<V> &values, const V &value);
  SGraphNodeIterator(const SGraphNodeIterator &) = delete;
  SGraphNodeIterator &operator=(const SGraphNodeIterator &) = delete;
  ~SGraphNodeIterator() override {
    disableListening(walk.graph);
  }
  node next() override {
    return walk.next();
  }
  bool hasNext() override {
    return walk.hasNext();
  }

private:
  EqualValueWalk<node, V> walk;
};

// The edge twin of SGraphNodeIterator; edge iterators do not listen to the graph.
template <class V>
class [[gnu::visibility("default")]] SGraphEdgeIterator : public FactorEdgeIterator,
                                                          public MemoryPool<SGraphEdgeIterator<V>> {
public:
  // Precondition: g is not null; `values` outlives the iterator and is not changed meanwhile.
  SGraphEdgeIterator(const Graph *g, const MutableContainer<V> &values, const V &value)
      : FactorEdgeIterator(g), walk(g, values, value) {
    walk.start();
  }
  edge next() override {
    return walk.next();
  }
  bool hasNext() override {
    return walk.hasNext();
  }

private:
  EqualValueWalk<edge, V> walk;
};

} // namespace kel

// Keeps, from `source`, only the elements of `filterGraph` (all of them when it is null). Looks
// one element ahead, so hasNext is a field read. Owns `source`.
template <class T> class GraphEltIterator : public kel::Iterator<T> {
public:
  // Takes ownership of `it` (not null).
  GraphEltIterator(kel::Iterator<T> *it, const kel::Graph *g);
  GraphEltIterator(const GraphEltIterator &) = delete;
  GraphEltIterator &operator=(const GraphEltIterator &) = delete;
  ~GraphEltIterator() override { delete source; }
  T next() override;
  bool hasNext() override { return ready; }

private:
  // Moves `current` to the next accepted element; `ready` tells whether there was one.
  void advance();

  kel::Iterator<T> *source;
  const kel::Graph *filterGraph;
  T current;
  bool ready = false;
};

#include "properties/cxx/BasicIterators.cxx"
