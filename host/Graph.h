// Directed graphs with a hierarchy of sub-graphs. The root graph owns the elements; a
// sub-graph holds a subset of its parent's nodes and edges. Every graph owns the properties
// attached to it and its sub-graphs. Ids are never reused after deletion.
#pragma once

#include "EdgeList.h"
#include "Element.h"
#include "Iterator.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kel {

class PropertyInterface;

// A graph, or a sub-graph of one. Node and edge arrays are kept in position order: the i-th
// node of nodeArray() has nodePosition i. Iteration orders are stable while the graph is not
// changed. Iterators returned here belong to the caller.
class Graph {
public:
  // A new, empty root graph.
  explicit Graph(const std::string &name = "");
  Graph(const Graph &) = delete;
  Graph &operator=(const Graph &) = delete;
  // Deletes the sub-graphs and the attached properties.
  virtual ~Graph();

  const std::string &getName() const;

  // --- elements ---------------------------------------------------------------------------
  // A new node, added to this graph and all its ancestors.
  node addNode();
  // Adds an existing node of the parent graph (and, if needed, of the ancestors in between).
  // Precondition: n is a node of the root.
  void addNode(node n);
  // A new edge src -> tgt, added to this graph and all its ancestors (the ends too).
  edge addEdge(node src, node tgt);
  // Adds an existing edge of the root and its two ends. Precondition: e is an edge of the root.
  void addEdge(edge e);
  // `count` new nodes, in creation order, added as that many addNode() calls would add them
  // (ids, positions, structure stamp), and in one pass in the root. If an allocation fails,
  // std::bad_alloc propagates and the root is unchanged.
  std::vector<node> addNodes(unsigned int count);
  // Adds an edge ends[k].first -> ends[k].second for k ascending, as addEdge called for each
  // in turn would (ids, positions, adjacency order, structure stamp, and the messages and
  // refusals for ends that are not nodes of the root), in one pass in a root whose every end
  // is one of its nodes. The new edges take the next ids in order and end edgeArray(). If an
  // allocation fails, std::bad_alloc propagates, leaving the edges before it added.
  void addEdges(const std::vector<std::pair<node, node>> &ends);
  // Makes room for `nodes` nodes and `edges` edges in all in this graph, so that adding up to
  // that many moves none of its arrays in position order (nor, in the root, those by id);
  // changes nothing else, and leaves the ancestors of a sub-graph as they are.
  void reserve(unsigned int nodes, unsigned int edges);
  // Removes n and its edges from this graph and every descendant; from the root this deletes
  // the node for good.
  void delNode(node n);
  // Removes e from this graph and every descendant.
  void delEdge(edge e);

  unsigned int nodeCount() const { return static_cast<unsigned int>(nodes_.size()); }
  unsigned int edgeCount() const { return static_cast<unsigned int>(edges_.size()); }
  // The nodes in position order.
  const std::vector<node> &nodeArray() const { return nodes_; }
  // The edges in position order.
  const std::vector<edge> &edgeArray() const { return edges_; }
  // Position of n in nodeArray(). Precondition: containsNode(n).
  unsigned int nodePosition(node n) const { return nodePos_[n.id]; }
  // Position of e in edgeArray(). Precondition: containsEdge(e).
  unsigned int edgePosition(edge e) const { return edgePos_[e.id]; }
  bool containsNode(node n) const { return n.id < nodePos_.size() && nodePos_[n.id] != ABSENT; }
  bool containsEdge(edge e) const { return e.id < edgePos_.size() && edgePos_[e.id] != ABSENT; }
  // Every node, in position order.
  Iterator<node> *allNodes() const;
  // Every edge, in position order.
  Iterator<edge> *allEdges() const;

  node source(edge e) const;
  node target(edge e) const;
  // The edges leaving n in this graph, in the order they were added to it.
  Iterator<edge> *getOutEdges(node n) const;
  // The edges entering n in this graph, in the order they were added to it.
  Iterator<edge> *getInEdges(node n) const;
  unsigned int outdeg(node n) const;
  unsigned int indeg(node n) const;
  // The targets of the edges leaving n, in out-edge order.
  Iterator<node> *children(node n) const;
  // outdeg(n).
  unsigned int childCount(node n) const;
  // Calls fn(child) for the target of every edge leaving n, in out-edge order, without making
  // an iterator. fn must not change the graph. Precondition: containsNode(n).
  template <class F> void forEachChild(node n, F &&fn) const {
    const std::vector<std::pair<node, node>> &ends = root_->ends_;
    for (edge e : adjacency(n).out)
      fn(ends[e.id].second);
  }
  // Calls fn(e) for every edge leaving n, in out-edge order, without making an iterator. fn
  // must not change the graph. Precondition: containsNode(n).
  template <class F> void forEachOutEdge(node n, F &&fn) const {
    for (edge e : adjacency(n).out)
      fn(e);
  }
  // Asks for the heap block of n's out-edges, if they are not held in place, to be brought into
  // the cache, for a walk that will read them some steps later. Precondition: containsNode(n).
  void fetchOutEdges(node n) const {
    if (const void *block = adjacency(n).out.heapBlock())
      __builtin_prefetch(block);
  }
  // The first node of nodeArray() with no entering edge; invalid when there is none.
  node sourceNode() const;
  // Changes whenever a node or an edge joins or leaves this graph, to a number that no graph
  // of the process has had before: an equal stamp means the same graph, structure unchanged.
  std::uint64_t structureStamp() const { return stamp_; }

  // --- hierarchy --------------------------------------------------------------------------
  // A new, empty sub-graph of this graph, owned by it.
  Graph *addSubGraph(const std::string &name = "");
  // Deletes a direct sub-graph of this graph with everything it owns.
  void delSubGraph(Graph *sub);
  // The direct sub-graphs, in creation order.
  const std::vector<Graph *> &subGraphs() const;
  // The parent graph; the root is its own super graph.
  Graph *getSuperGraph() const;
  // The root of the hierarchy.
  virtual Graph *getRoot() const;
  // Whether g is a strict descendant (sub-graph, sub-sub-graph, ...) of this graph.
  bool hasDescendant(const Graph *g) const;

  // --- properties -------------------------------------------------------------------------
  // Whether this graph or one of its ancestors has a property under `name`.
  bool hasProperty(const std::string &name) const;
  // Whether this graph itself has a property under `name`.
  bool hasLocalProperty(const std::string &name) const;
  // This graph's property under `name`, else the nearest ancestor's; null when none.
  PropertyInterface *findProperty(const std::string &name) const;
  // Registers `property` under `name` and sets its name; the graph owns it from now on and
  // leaves its graph member as it is. A property already registered under that name here is
  // deleted first. A null property, or one attached here already, is refused on error().
  // Ownership passes only when the call returns: if an allocation fails, std::bad_alloc
  // propagates, the graph and the property are unchanged and the caller still owns it (and
  // must delete it). Callers hold it in a std::unique_ptr and release it after the call.
  void attachProperty(const std::string &name, PropertyInterface *property);
  // The same for a property held by a std::unique_ptr: on success the graph owns it and the
  // result points to it; if an allocation fails the property is deleted on the way out.
  template <class T> T *attachProperty(const std::string &name, std::unique_ptr<T> property) {
    attachProperty(name, static_cast<PropertyInterface *>(property.get()));
    return property.release();
  }
  // Deletes this graph's own property under `name`, keeping the others in attachment order;
  // an ancestor's property of that name is left alone. False when this graph has none.
  bool deleteLocalProperty(const std::string &name);
  // The names of this graph's own properties, in attachment order.
  std::vector<std::string> localPropertyNames() const;

  // --- listening iterators ----------------------------------------------------------------
  // Node iterators currently listening to this graph (they withdraw when deleted). Iterators
  // on several threads may register and withdraw at once: the count is atomic.
  unsigned int listeningIteratorCount() const;
  void addListeningIterator();
  // Refuses, on error(), a withdrawal that would take the count below zero.
  void removeListeningIterator();

private:
  // Position marker of an id this graph does not hold.
  static constexpr unsigned int ABSENT = ~0u;
  // The edges at one node of this graph, in the order they were added to it.
  struct Adjacency {
    EdgeList out;
    EdgeList in;
  };
  using PropertyEntry = std::pair<std::string, std::unique_ptr<PropertyInterface>>;

  Graph(Graph *parent, const std::string &name);
  // A fresh id in the root's storage; only called on the root.
  node createNode();
  edge createEdge(node src, node tgt);
  // Inserts into this graph alone. Precondition: not yet held here, ends held for an edge.
  void insertNode(node n);
  void insertEdge(edge e);
  // Removes from this graph alone; the adjacency of `skip` is left as it is (its node is
  // being removed as a whole). Precondition: held here.
  void eraseEdge(edge e, node skip = node());
  void eraseNode(node n);
  const Adjacency &adjacency(node n) const { return adjacency_[nodePos_[n.id]]; }
  Adjacency &adjacency(node n) { return adjacency_[nodePos_[n.id]]; }
  // Takes a new structure stamp.
  void restamp();
  // Takes the stamp that `changes` restamp() calls in a row would leave.
  void restamp(unsigned int changes);
  // Whether this graph may be handed n as an existing element: a node of the root.
  bool isRootNode(node n, const char *operation) const;

  std::string name_;
  Graph *parent_; // this graph for the root
  Graph *root_;
  // Invariant: nodes_[nodePos_[n.id]] == n for every held n; adjacency_ runs parallel to
  // nodes_. nodePos_ (edgePos_) covers at most the ids the root has handed out.
  std::vector<node> nodes_;
  // The blocks of the adjacency's longer lists.
  EdgeBlocks edgeBlocks_;
  std::vector<Adjacency> adjacency_;
  std::vector<unsigned int> nodePos_;
  std::vector<edge> edges_;
  std::vector<unsigned int> edgePos_;
  // Root only: the ends of every edge id ever created, deleted ones included.
  std::vector<std::pair<node, node>> ends_;
  std::vector<std::unique_ptr<Graph>> ownedSubGraphs_;
  std::vector<Graph *> subGraphs_; // the same graphs as ownedSubGraphs_, same order
  std::vector<PropertyEntry> properties_;
  std::atomic<unsigned int> listeningIterators_{0};
  std::uint64_t stamp_;
};

} // namespace kel
