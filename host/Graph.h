// Directed graphs with a hierarchy of sub-graphs. The root graph owns the elements; a
// sub-graph holds a subset of its parent's nodes and edges. Every graph owns the properties
// attached to it and its sub-graphs. Ids are never reused after deletion.
#pragma once

#include "Element.h"
#include "Iterator.h"

#include <memory>
#include <string>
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
  // Removes n and its edges from this graph and every descendant; from the root this deletes
  // the node for good.
  void delNode(node n);
  // Removes e from this graph and every descendant.
  void delEdge(edge e);

  unsigned int nodeCount() const;
  unsigned int edgeCount() const;
  // The nodes in position order.
  const std::vector<node> &nodeArray() const;
  // The edges in position order.
  const std::vector<edge> &edgeArray() const;
  // Position of n in nodeArray(). Precondition: containsNode(n).
  unsigned int nodePosition(node n) const;
  // Position of e in edgeArray(). Precondition: containsEdge(e).
  unsigned int edgePosition(edge e) const;
  bool containsNode(node n) const;
  bool containsEdge(edge e) const;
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
  // The first node of nodeArray() with no entering edge; invalid when there is none.
  node sourceNode() const;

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
  // Registers `property` under `name`; the graph owns it from now on. A property already
  // registered under that name here is deleted first.
  void attachProperty(const std::string &name, PropertyInterface *property);
  // The names of this graph's own properties, in attachment order.
  std::vector<std::string> localPropertyNames() const;

  // --- listening iterators ----------------------------------------------------------------
  // Node iterators currently listening to this graph (they withdraw when deleted).
  unsigned int listeningIteratorCount() const;
  void addListeningIterator();
  void removeListeningIterator();

private:
  struct Impl;
  Graph(Graph *parent, const std::string &name);
  std::unique_ptr<Impl> impl_;
};

} // namespace kel
