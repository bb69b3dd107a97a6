// Graphs and their sub-graph hierarchy: element storage, membership, adjacency and the
// properties each graph owns.
#include "Graph.h"

#include "PropertyInterface.h"
#include "Streams.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <ostream>

namespace kel {

namespace {

// Removes the first occurrence of e from list, keeping the order of the others.
void removeFrom(EdgeList &list, edge e) {
  const bool found = list.erase(e);
  assert(found && "an edge held by a graph is listed at both its ends");
  (void)found;
}

// Iterates over a copy of a node's targets, taken when it is made, so that it survives later
// changes of the graph; up to eight are copied into the iterator itself, so listing the
// children of most nodes allocates nothing besides the iterator.
class TargetIterator final : public Iterator<node> {
public:
  TargetIterator(const EdgeList &out, const std::vector<std::pair<node, node>> &ends)
      : count_(out.size()) {
    node *targets = local_;
    if (count_ > IN_PLACE) {
      more_.resize(count_);
      targets = more_.data();
    }
    for (edge e : out)
      *targets++ = ends[e.id].second;
  }
  node next() override { return (more_.empty() ? local_ : more_.data())[pos_++]; }
  bool hasNext() override { return pos_ < count_; }

private:
  static constexpr std::size_t IN_PLACE = 8;
  node local_[IN_PLACE];
  std::vector<node> more_; // all the targets when there are more than IN_PLACE
  std::size_t count_;
  std::size_t pos_ = 0;
};

// Removes the element at `pos` of an array kept with a by-id position table, by moving the
// last element into its place; the moved element's position is updated.
template <class Element>
void swapRemove(std::vector<Element> &array, std::vector<unsigned int> &positions,
                unsigned int pos) {
  positions[array[pos].id] = ~0u;
  if (pos + 1 != array.size()) {
    array[pos] = array.back();
    positions[array[pos].id] = pos;
  }
  array.pop_back();
}

// Makes room in a by-id position table for id.
void coverId(std::vector<unsigned int> &positions, unsigned int id) {
  if (id >= positions.size())
    positions.resize(static_cast<std::size_t>(id) + 1, ~0u);
}

} // namespace

namespace {
// The last structure stamp handed out, to any graph.
std::atomic<std::uint64_t> lastStamp{0};
} // namespace

Graph::Graph(const std::string &name)
    : name_(name), parent_(this), root_(this), stamp_(++lastStamp) {}

Graph::Graph(Graph *parent, const std::string &name)
    : name_(name), parent_(parent), root_(parent->root_), stamp_(++lastStamp) {}

void Graph::restamp() {
  stamp_ = ++lastStamp;
}

void Graph::restamp(unsigned int changes) {
  if (changes > 0)
    stamp_ = lastStamp.fetch_add(changes) + changes;
}

Graph::~Graph() {
  // Sub-graphs go first: their properties may refer to this graph's.
  subGraphs_.clear();
  while (!ownedSubGraphs_.empty())
    ownedSubGraphs_.pop_back();
  while (!properties_.empty())
    properties_.pop_back();
  // The edge lists' blocks go with edgeBlocks_, the lists with the adjacency, each at once.
}

const std::string &Graph::getName() const {
  return name_;
}

// --- elements -------------------------------------------------------------------------------

node Graph::createNode() {
  assert(root_ == this && "elements are created in the root graph only");
  if (nodePos_.size() >= ABSENT) {
    error() << "graph " << name_ << ": no node id left" << std::endl;
    return node();
  }
  const node n(static_cast<unsigned int>(nodePos_.size()));
  nodePos_.push_back(ABSENT);
  insertNode(n);
  return n;
}

edge Graph::createEdge(node src, node tgt) {
  assert(root_ == this && "elements are created in the root graph only");
  if (ends_.size() >= ABSENT) {
    error() << "graph " << name_ << ": no edge id left" << std::endl;
    return edge();
  }
  const edge e(static_cast<unsigned int>(ends_.size()));
  ends_.emplace_back(src, tgt);
  edgePos_.push_back(ABSENT);
  insertEdge(e);
  return e;
}

void Graph::insertNode(node n) {
  restamp();
  coverId(nodePos_, n.id);
  nodePos_[n.id] = static_cast<unsigned int>(nodes_.size());
  nodes_.push_back(n);
  adjacency_.emplace_back();
}

void Graph::insertEdge(edge e) {
  restamp();
  coverId(edgePos_, e.id);
  edgePos_[e.id] = static_cast<unsigned int>(edges_.size());
  edges_.push_back(e);
  const auto &ends = root_->ends_[e.id];
  adjacency(ends.first).out.push_back(e, edgeBlocks_);
  adjacency(ends.second).in.push_back(e, edgeBlocks_);
}

void Graph::eraseEdge(edge e, node skip) {
  restamp();
  const auto &ends = root_->ends_[e.id];
  if (ends.first != skip)
    removeFrom(adjacency(ends.first).out, e);
  if (ends.second != skip)
    removeFrom(adjacency(ends.second).in, e);
  swapRemove(edges_, edgePos_, edgePos_[e.id]);
}

void Graph::eraseNode(node n) {
  restamp();
  // Take the lists out first: erasing an edge must not touch the lists being walked.
  Adjacency own = std::move(adjacency(n));
  for (edge e : own.out)
    eraseEdge(e, n);
  for (edge e : own.in)
    if (root_->ends_[e.id].first != n)
      eraseEdge(e, n); // loops went with the out-edges
  own.out.release(edgeBlocks_);
  own.in.release(edgeBlocks_);
  const unsigned int pos = nodePos_[n.id];
  if (pos + 1 != adjacency_.size())
    adjacency_[pos] = std::move(adjacency_.back());
  adjacency_.pop_back();
  swapRemove(nodes_, nodePos_, pos);
}

bool Graph::isRootNode(node n, const char *operation) const {
  if (root_->containsNode(n))
    return true;
  error() << "graph " << name_ << ": " << operation << " of node " << n.id
          << ", which is not a node of the root graph" << std::endl;
  return false;
}

void Graph::reserve(unsigned int nodes, unsigned int edges) {
  nodes_.reserve(nodes);
  adjacency_.reserve(nodes);
  edges_.reserve(edges);
  if (root_ == this) {
    // The root hands out the ids, one by one from the ones it has.
    nodePos_.reserve(nodes);
    edgePos_.reserve(edges);
    ends_.reserve(edges);
  }
}

std::vector<node> Graph::addNodes(unsigned int count) {
  std::vector<node> added;
  added.reserve(count);
  if (root_ != this || count > ABSENT - nodePos_.size()) {
    // Below the root each node joins every ancestor in turn; near the end of the ids the
    // calls say where they ran out.
    for (unsigned int k = 0; k < count; ++k)
      added.push_back(addNode());
    return added;
  }
  nodePos_.reserve(nodePos_.size() + count);
  nodes_.reserve(nodes_.size() + count);
  adjacency_.reserve(adjacency_.size() + count);
  const auto first = static_cast<unsigned int>(nodePos_.size());
  for (unsigned int k = 0; k < count; ++k) {
    const node n(first + k);
    nodePos_.push_back(static_cast<unsigned int>(nodes_.size()));
    nodes_.push_back(n);
    adjacency_.emplace_back();
    added.push_back(n);
  }
  restamp(count);
  return added;
}

void Graph::addEdges(const std::vector<std::pair<node, node>> &ends) {
  const bool allHeld = std::all_of(ends.begin(), ends.end(), [this](const auto &link) {
    return containsNode(link.first) && containsNode(link.second);
  });
  if (root_ != this || !allHeld || ends.size() > ABSENT - ends_.size()) {
    for (const auto &[src, tgt] : ends)
      addEdge(src, tgt);
    return;
  }
  ends_.reserve(ends_.size() + ends.size());
  edgePos_.reserve(edgePos_.size() + ends.size());
  edges_.reserve(edges_.size() + ends.size());
  unsigned int added = 0;
  try {
    for (const auto &[src, tgt] : ends) {
      const edge e(static_cast<unsigned int>(ends_.size()));
      // The adjacency lists may need room: they grow first, so that a failure leaves the edges
      // before this one and nothing of it.
      adjacency(src).out.push_back(e, edgeBlocks_);
      try {
        adjacency(tgt).in.push_back(e, edgeBlocks_);
      } catch (...) {
        adjacency(src).out.erase(e);
        throw;
      }
      ends_.emplace_back(src, tgt);
      edgePos_.push_back(static_cast<unsigned int>(edges_.size()));
      edges_.push_back(e);
      ++added;
    }
  } catch (...) {
    restamp(added);
    throw;
  }
  restamp(added);
}

node Graph::addNode() {
  const node n = root_->createNode();
  if (n.isValid())
    addNode(n);
  return n;
}

void Graph::addNode(node n) {
  if (containsNode(n) || !isRootNode(n, "addNode"))
    return;
  // A graph holds a subset of its parent's nodes, so the parent gets it first.
  parent_->addNode(n);
  insertNode(n);
}

edge Graph::addEdge(node src, node tgt) {
  if (!isRootNode(src, "addEdge") || !isRootNode(tgt, "addEdge"))
    return edge();
  const edge e = root_->createEdge(src, tgt);
  if (e.isValid())
    addEdge(e);
  return e;
}

void Graph::addEdge(edge e) {
  if (containsEdge(e))
    return;
  if (!root_->containsEdge(e)) {
    error() << "graph " << name_ << ": addEdge of edge " << e.id
            << ", which is not an edge of the root graph" << std::endl;
    return;
  }
  parent_->addEdge(e);
  const auto &ends = root_->ends_[e.id];
  addNode(ends.first);
  addNode(ends.second);
  insertEdge(e);
}

void Graph::delNode(node n) {
  if (!containsNode(n))
    return;
  for (Graph *sub : subGraphs_)
    sub->delNode(n);
  eraseNode(n);
}

void Graph::delEdge(edge e) {
  if (!containsEdge(e))
    return;
  for (Graph *sub : subGraphs_)
    sub->delEdge(e);
  eraseEdge(e);
}

Iterator<node> *Graph::allNodes() const {
  return new VectorIterator<node>(nodes_);
}

Iterator<edge> *Graph::allEdges() const {
  return new VectorIterator<edge>(edges_);
}

node Graph::source(edge e) const {
  return e.id < root_->ends_.size() ? root_->ends_[e.id].first : node();
}

node Graph::target(edge e) const {
  return e.id < root_->ends_.size() ? root_->ends_[e.id].second : node();
}

Iterator<edge> *Graph::getOutEdges(node n) const {
  if (!containsNode(n))
    return new VectorIterator<edge>(std::vector<edge>());
  const EdgeList &out = adjacency(n).out;
  return new VectorIterator<edge>(std::vector<edge>(out.begin(), out.end()));
}

Iterator<edge> *Graph::getInEdges(node n) const {
  if (!containsNode(n))
    return new VectorIterator<edge>(std::vector<edge>());
  const EdgeList &in = adjacency(n).in;
  return new VectorIterator<edge>(std::vector<edge>(in.begin(), in.end()));
}

unsigned int Graph::outdeg(node n) const {
  return containsNode(n) ? static_cast<unsigned int>(adjacency(n).out.size()) : 0;
}

unsigned int Graph::indeg(node n) const {
  return containsNode(n) ? static_cast<unsigned int>(adjacency(n).in.size()) : 0;
}

Iterator<node> *Graph::children(node n) const {
  static const EdgeList none;
  return new TargetIterator(containsNode(n) ? adjacency(n).out : none, root_->ends_);
}

unsigned int Graph::childCount(node n) const {
  return outdeg(n);
}

node Graph::sourceNode() const {
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (adjacency_[i].in.empty())
      return nodes_[i];
  return node();
}

// --- hierarchy ------------------------------------------------------------------------------

Graph *Graph::addSubGraph(const std::string &name) {
  ownedSubGraphs_.push_back(std::unique_ptr<Graph>(new Graph(this, name)));
  subGraphs_.push_back(ownedSubGraphs_.back().get());
  return subGraphs_.back();
}

void Graph::delSubGraph(Graph *sub) {
  auto it = std::find(subGraphs_.begin(), subGraphs_.end(), sub);
  if (it == subGraphs_.end()) {
    error() << "graph " << name_ << ": delSubGraph of a graph that is not one of its sub-graphs"
            << std::endl;
    return;
  }
  const auto index = it - subGraphs_.begin();
  subGraphs_.erase(it);
  ownedSubGraphs_.erase(ownedSubGraphs_.begin() + index);
}

const std::vector<Graph *> &Graph::subGraphs() const {
  return subGraphs_;
}

Graph *Graph::getSuperGraph() const {
  return parent_;
}

Graph *Graph::getRoot() const {
  return root_;
}

bool Graph::hasDescendant(const Graph *g) const {
  if (g == nullptr)
    return false;
  for (const Graph *p = g; p->parent_ != p; p = p->parent_)
    if (p->parent_ == this)
      return true;
  return false;
}

// --- properties -----------------------------------------------------------------------------

bool Graph::hasProperty(const std::string &name) const {
  return findProperty(name) != nullptr;
}

bool Graph::hasLocalProperty(const std::string &name) const {
  for (const auto &entry : properties_)
    if (entry.first == name)
      return true;
  return false;
}

PropertyInterface *Graph::findProperty(const std::string &name) const {
  for (const Graph *g = this;; g = g->parent_) {
    for (const auto &entry : g->properties_)
      if (entry.first == name)
        return entry.second.get();
    if (g->parent_ == g)
      return nullptr;
  }
}

void Graph::attachProperty(const std::string &name, PropertyInterface *property) {
  if (property == nullptr) {
    error() << "graph " << name_ << ": attachProperty of a null property under " << name
            << std::endl;
    return;
  }
  for (auto &entry : properties_) {
    if (entry.second.get() == property) {
      if (entry.first != name)
        error() << "graph " << name_ << ": property " << entry.first
                << " is already attached; not attached again under " << name << std::endl;
      return;
    }
  }
  // Everything that may allocate comes first, so that a failure changes nothing and leaves
  // the property with the caller; from the first change on nothing can fail.
  auto taken = std::find_if(properties_.begin(), properties_.end(),
                            [&name](const PropertyEntry &entry) { return entry.first == name; });
  std::string newName = name;
  if (taken != properties_.end()) {
    property->name.swap(newName);
    taken->second.reset(property);
    return;
  }
  PropertyEntry added(name, nullptr);
  if (properties_.size() == properties_.capacity())
    properties_.reserve(std::max<std::size_t>(4, 2 * properties_.size()));
  property->name.swap(newName);
  added.second.reset(property);
  properties_.push_back(std::move(added));
}

bool Graph::deleteLocalProperty(const std::string &name) {
  auto found = std::find_if(properties_.begin(), properties_.end(),
                            [&name](const PropertyEntry &entry) { return entry.first == name; });
  if (found == properties_.end())
    return false;
  properties_.erase(found);
  return true;
}

std::vector<std::string> Graph::localPropertyNames() const {
  std::vector<std::string> names;
  names.reserve(properties_.size());
  for (const auto &entry : properties_)
    names.push_back(entry.first);
  return names;
}

// --- listening iterators --------------------------------------------------------------------

unsigned int Graph::listeningIteratorCount() const {
  return listeningIterators_.load();
}

void Graph::addListeningIterator() {
  ++listeningIterators_;
}

void Graph::removeListeningIterator() {
  unsigned int count = listeningIterators_.load();
  do {
    if (count == 0) {
      error() << "graph " << name_ << ": an iterator withdrew that was not listening" << std::endl;
      return;
    }
  } while (!listeningIterators_.compare_exchange_weak(count, count - 1));
}

} // namespace kel
