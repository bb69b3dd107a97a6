// Template bodies of the element iterators; included by BasicIterators.h.

namespace kel {

// Has to run before next: it creates allElements and finds the first match, which next hands out
// while looking one ahead.
template <class ELT, class V> void EqualValueWalk<ELT, V>::start() {
  allElements = graphElements(graph, ELT());
  prepareNext();
}

template <class ELT, class V> ELT EqualValueWalk<ELT, V>::next() {
  const ELT result = current;
  prepareNext();
  return result;
}

template <class ELT, class V> void EqualValueWalk<ELT, V>::prepareNext() {
  while (allElements->hasNext()) {
    current = allElements->next();
    // Elements with no stored value read as the default here, so a wanted value equal to the
    // default is found too.
    if (values->get(current.id) == wanted)
      return;
  }
  current = ELT();
}

template <class V>
SGraphNodeIterator<V>::SGraphNodeIterator(const Graph *g, const MutableContainer<V> &values,
                                          const V &value)
    : FactorNodeIterator(g), walk(g, values, value) {
  enableListening(walk.graph);
  try {
    // If this throws, the destructor never runs, so listening has to be undone by hand.
    walk.start();
  } catch (...) {
    // The graph must never refer to an iterator that was not built.
    disableListening(walk.graph);
    throw;
  }
}

} // namespace kel

template <class T>
GraphEltIterator<T>::GraphEltIterator(kel::Iterator<T> *it, const kel::Graph *g)
    : source(it), filterGraph(g) {
  advance();
}

template <class T> T GraphEltIterator<T>::next() {
  const T result = current;
  advance();
  return result;
}

// The end is told by ready, not by current: if the filter accepts only 4, a source of 3, 4, 5
// yields 4, then ready turns false while current stays at 5.
template <class T> void GraphEltIterator<T>::advance() {
  ready = source->hasNext();
  while (ready) {
    current = source->next();
    if (filterGraph == nullptr || kel::graphContains(filterGraph, current))
      return;
    ready = source->hasNext();
  }
}
