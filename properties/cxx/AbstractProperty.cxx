// Template bodies of AbstractProperty's writes, copies and queries, each written once for nodes
// and edges; included by AbstractProperty.h.
#include <memory>

namespace kel {

// Carries out a property's typed writes, copies and queries on two halves, one for nodes and one
// for edges, each pairing a value store with its default. A single write wraps the store change in
// notifications, and bulk writes go element by element while observers are registered. Copies
// build on the setters; queries ask the store for matching ids or walk a graph. The default in the
// store and the one in the half must change together, because non-default queries pass the latter
// to the former. ELT() arguments carry no value: they select the node or edge overload.
template <class T> int compareValues(const T &a, const T &b) {
  if (a < b)
    return -1;
  return a == b ? 0 : 1;
}

// Lexicographic order: the first differing element decides, and a proper prefix sorts first. (1)
// against (1, 0) reaches i = 1 = a.size() and gives -1; (1, 2, 3) against (1, 2) leaves the loop
// undecided, and the final comparison gives 1. An empty b gives 0 only if a is empty too.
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

// --- construction ---------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
AbstractProperty<Tnode, Tedge, Tprop>::AbstractProperty(Graph *graph, const std::string &name) {
  this->graph = graph;
  this->name = name;
  nodes.defaultValue = Tnode::defaultValue();
  edges.defaultValue = Tedge::defaultValue();
  nodes.values.setAll(nodes.defaultValue);
  edges.values.setAll(edges.defaultValue);
  this->metaValueCalculator = nullptr;
}

// --- typed writes ---------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::writeValue(ELT e, ConstRefOf<ELT> v) {
  // Must come before the store changes, so that an observer can still read the old value.
  notifyBefore(e);
  half<ELT>().values.set(e.id, v, false);
  notifyAfter(e);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::writeValues(const std::vector<ELT> &order,
                                                        std::vector<ValueOf<ELT>> &values) {
  // values[k] belongs to order[k], so values needs at least as many entries as order. Observers
  // force the slower path, since the bulk store calls below send no notification for single
  // elements.
  if (this->countObservers() != 0) {
    for (std::size_t k = 0; k < order.size(); ++k)
      callSetValue(order[k], values[k]);
    return;
  }
  MutableContainer<ValueOf<ELT>> &store = half<ELT>().values;
  // if constexpr discards the untaken branch, so values.data() is not demanded of
  // std::vector<bool>, which has no such member.
  if constexpr (StoredType<ValueOf<ELT>>::isPointer) {
    std::vector<unsigned int> ids(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
      ids[k] = order[k].id;
    store.setInOrder(ids.data(), values.data(), ids.size());
  } else {
    // Values held in place are stored one by one, mostly each past the one before, or each
    // into a slot the store already has.
    store.setEachNext(order, values);
  }
}

// Observers are counted once, here. The choice between setting each value at once and handing
// batches to parts_ then holds for all later calls, even if an observer is added in between.
template <class Tnode, class Tedge, class Tprop>
template <class ELT>
AbstractProperty<Tnode, Tedge, Tprop>::ValuesInOrder<ELT>::ValuesInOrder(
    AbstractProperty &property, const std::vector<ELT> &order)
    : property_(property), order_(order), observed_(property.countObservers() != 0),
      parts_(property.half<ELT>().values) {}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::ValuesInOrder<ELT>::take(Value *values,
                                                                     std::size_t count) {
  if (observed_) {
    // taken_ is the position in order_ where this batch begins: after a batch of 3, the next one
    // starts at order_[3]. All batches together must not exceed order_.
    for (std::size_t k = 0; k < count; ++k)
      property_.callSetValue(order_[taken_ + k], values[k]);
  } else {
    parts_.take(values, count);
  }
  taken_ += count;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::ValuesInOrder<ELT>::take(Value *values,
                                                                     std::size_t count,
                                                                     BatchIndices &shared) {
  if (observed_) {
    // This overload already advances taken_, so falling through would count the batch twice.
    take(values, count);
    return;
  }
  parts_.take(values, count, shared);
  taken_ += count;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::ValuesInOrder<ELT>::finish() {
  if (observed_)
    return;
  BatchIndices ids(order_);
  parts_.store(ids);
}

// Uses the caller's indices instead of building them from order_, so they must describe the same
// elements in the same order.
template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::ValuesInOrder<ELT>::finish(BatchIndices &shared) {
  if (!observed_)
    parts_.store(shared);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::writeAll(ConstRefOf<ELT> v) {
  notifyBeforeAll(ELT());
  // v may refer to a value of this property, which setAll releases: work from a copy.
  ValueOf<ELT> newDefault(v);
  half<ELT>().values.setAll(newDefault);
  // The move has to follow setAll, which still needs the value.
  half<ELT>().defaultValue = std::move(newDefault);
  notifyAfterAll(ELT());
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::changeDefault(ConstRefOf<ELT> v) {
  Half<ValueOf<ELT>> &h = half<ELT>();
  if (v == h.defaultValue)
    return;
  // v may refer to a stored value that the re-stores below release.
  const ValueOf<ELT> newDefault(v);
  const ValueOf<ELT> oldDefault(h.defaultValue);
  // Changing the default must not change what the graph's elements hold, so both groups are
  // collected before the switch. With default 0, new default 5 and values 0, 5 and 7, the first
  // element is re-stored as 0, the second as 5, and the third is left alone. Without a graph both
  // lists stay empty.
  std::vector<ELT> oldDefaultHolders;
  std::vector<ELT> newDefaultHolders;
  if (this->graph != nullptr) {
    for (ELT e : graphElementArray(this->graph, ELT())) {
      const ValueOf<ELT> &w = h.values.get(e.id);
      if (w == oldDefault)
        oldDefaultHolders.push_back(e);
      else if (w == newDefault)
        newDefaultHolders.push_back(e);
    }
  }
  h.defaultValue = newDefault;
  h.values.replaceDefault(newDefault);
  for (ELT e : oldDefaultHolders)
    h.values.set(e.id, oldDefault, false);
  for (ELT e : newDefaultHolders)
    h.values.set(e.id, newDefault, true);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::writeToGraph(ConstRefOf<ELT> v, const Graph *g) {
  // Only the property's own graph or one of its descendants is accepted; for anything else the
  // call does nothing.
  if (g == nullptr || this->graph == nullptr ||
      (g != this->graph && !this->graph->hasDescendant(g)))
    return;
  // v may refer to a stored value that one of the writes replaces.
  const ValueOf<ELT> value(v);
  for (ELT e : graphElementArray(g, ELT()))
    callSetValue(e, value);
}

// --- copy and assignment --------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
bool AbstractProperty<Tnode, Tedge, Tprop>::copyElement(ELT dst, ELT src, PropertyInterface *from,
                                                        bool ifNotDefault) {
  auto *source = dynamic_cast<AbstractProperty *>(from);
  if (source == nullptr)
    return false;
  bool notDefault = false;
  // get also reports through notDefault whether src has a value of its own. With ifNotDefault set,
  // a src at the default leaves dst untouched and returns false.
  const ValueOf<ELT> &w = source->template half<ELT>().values.get(src.id, notDefault);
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
void AbstractProperty<Tnode, Tedge, Tprop>::copy(PropertyInterface *from) {
  if (auto *source = dynamic_cast<AbstractProperty *>(from))
    *this = *source;
}

// Copies only non-default values, so the defaults must already have been taken over from other.
template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::copyStoredValues(AbstractProperty &other) {
  std::unique_ptr<Iterator<ELT>> it(other.callGetNonDefaultValuated(ELT(), nullptr));
  while (it->hasNext()) {
    const ELT e = it->next();
    callSetValue(e, other.template half<ELT>().values.get(e.id));
  }
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
void AbstractProperty<Tnode, Tedge, Tprop>::copySharedElements(AbstractProperty &other) {
  if (other.graph == nullptr)
    return;
  for (ELT e : graphElementArray(this->graph, ELT()))
    if (graphContains(other.graph, e))
      callSetValue(e, other.template half<ELT>().values.get(e.id));
}

template <class Tnode, class Tedge, class Tprop>
AbstractProperty<Tnode, Tedge, Tprop> &
AbstractProperty<Tnode, Tedge, Tprop>::operator=(AbstractProperty &other) {
  if (&other == this)
    return *this;
  // A property without a graph adopts the source's. The branch for differing graphs therefore
  // always has a non-null graph of its own; there, only elements in both graphs are overwritten
  // and the defaults stay.
  if (this->graph == nullptr)
    this->graph = other.graph;
  if (this->graph == other.graph) {
    setAllNodeValue(NodeValue(other.nodes.defaultValue));
    setAllEdgeValue(EdgeValue(other.edges.defaultValue));
    copyStoredValues<node>(other);
    copyStoredValues<edge>(other);
  } else {
    copySharedElements<node>(other);
    copySharedElements<edge>(other);
  }
  clone_handler(other);
  return *this;
}

// --- queries --------------------------------------------------------------------------------

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
Iterator<ELT> *AbstractProperty<Tnode, Tedge, Tprop>::newGraphWalk(const Graph *g,
                                                                   ConstRefOf<ELT> v) const {
  if (g == nullptr)
    return new VectorIterator<ELT>({});
  // Pooled: operator new takes the calling thread's slot, which a throwing constructor returns.
  using Walk = std::conditional_t<isNode<ELT>, SGraphNodeIterator<ValueOf<ELT>>,
                                  SGraphEdgeIterator<ValueOf<ELT>>>;
  return new Walk(g, half<ELT>().values, v);
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
Iterator<ELT> *AbstractProperty<Tnode, Tedge, Tprop>::elementsEqualTo(ConstRefOf<ELT> v,
                                                                      const Graph *g) const {
  if (g != nullptr && g != this->graph)
    return newGraphWalk<ELT>(g, v);
  std::unique_ptr<IteratorValue> stored(half<ELT>().values.findAllValues(v, true));
  if (stored == nullptr)
    return newGraphWalk<ELT>(this->graph, v);
  auto *result = new UINTIterator<ELT>(stored.get());
  // Released only once the wrapper exists, so a throwing new still frees the inner iterator.
  stored.release();
  return result;
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
Iterator<ELT> *AbstractProperty<Tnode, Tedge, Tprop>::nonDefaultElements(const Graph *g) const {
  std::unique_ptr<Iterator<ELT>> stored;
  {
    const Half<ValueOf<ELT>> &h = half<ELT>();
    std::unique_ptr<IteratorValue> ids(h.values.findAllValues(h.defaultValue, false));
    if (ids == nullptr) {
      stored.reset(new VectorIterator<ELT>({}));
    } else {
      stored.reset(new UINTIterator<ELT>(ids.get()));
      ids.release();
    }
  }
  // A named property's stored ids are filtered only when g is a graph other than its own. An
  // unnamed one is filtered even for its own graph, which also stands in for a null g.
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
bool AbstractProperty<Tnode, Tedge, Tprop>::hasNonDefault(const Graph *g) const {
  if (g == nullptr)
    return half<ELT>().values.numberOfStoredValues() != 0;
  std::unique_ptr<Iterator<ELT>> it(callGetNonDefaultValuated(ELT(), g));
  return it->hasNext();
}

template <class Tnode, class Tedge, class Tprop>
template <class ELT>
unsigned int AbstractProperty<Tnode, Tedge, Tprop>::countNonDefault(const Graph *g) const {
  if (g == nullptr)
    return half<ELT>().values.numberOfStoredValues();
  std::unique_ptr<Iterator<ELT>> it(callGetNonDefaultValuated(ELT(), g));
  unsigned int count = 0;
  // The returned element is ignored; next() is called only to advance.
  for (; it->hasNext(); it->next())
    ++count;
  return count;
}

} // namespace kel
