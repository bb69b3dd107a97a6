// Fuzzes the binary reads of a vector property. The first byte chooses the kind, then each
// command byte picks a read (node or edge, default or value of one of three elements) that
// takes its bytes from the rest of the input. A failed read must leave the property as it
// was and a successful one must leave it holding what it read; no read may notify.
#include "FuzzSupport.h"
#include "host/Graph.h"
#include "host/Observable.h"
#include "properties/VectorProperties.h"

#include <vector>

namespace {

struct CountingObserver : kel::Observable {
  unsigned int events = 0;
  void treatEvent(const kel::Event &) override { ++events; }
};

// Every default and element value in binary form.
template <class Property>
std::string image(const Property &p, const std::vector<kel::node> &nodes,
                  const std::vector<kel::edge> &edges) {
  std::ostringstream os;
  p.writeNodeDefaultValue(os);
  p.writeEdgeDefaultValue(os);
  for (kel::node n : nodes)
    p.writeNodeValue(os, n);
  for (kel::edge e : edges)
    p.writeEdgeValue(os, e);
  return os.str();
}

template <class Property, class Descriptor> void run(const std::uint8_t *data, std::size_t size) {
  kel::Graph graph;
  std::vector<kel::node> nodes;
  for (int i = 0; i < 3; ++i)
    nodes.push_back(graph.addNode());
  const std::vector<kel::edge> edges = {graph.addEdge(nodes[0], nodes[1]),
                                        graph.addEdge(nodes[1], nodes[2]),
                                        graph.addEdge(nodes[2], nodes[0])};
  Property property(&graph, "fuzzed");
  CountingObserver observer;
  property.addObserver(&observer);

  // Commands come first (up to 8 bytes, ended by 0xff), the stream follows.
  std::size_t commands = 0;
  while (commands < size && commands < 8 && data[commands] != 0xff)
    ++commands;
  const std::size_t streamStart = std::min(size, commands + 1);
  const std::string stream(reinterpret_cast<const char *>(data) + streamStart, size - streamStart);
  std::istringstream is(stream);
  for (std::size_t c = 0; c < commands; ++c) {
    const unsigned element = (data[c] >> 2) % 3;
    const std::string before = image(property, nodes, edges);
    const std::streamoff from = is.tellg();
    bool read = false;
    switch (data[c] & 3) {
    case 0:
      read = property.readNodeDefaultValue(is);
      break;
    case 1:
      read = property.readEdgeDefaultValue(is);
      break;
    case 2:
      read = property.readNodeValue(is, nodes[element]);
      break;
    default:
      read = property.readEdgeValue(is, edges[element]);
      break;
    }
    if (!read) {
      if (image(property, nodes, edges) != before)
        fuzzsupport::fail("a failed read changed the property");
      break;
    }
    // The property holds what was read: the same bytes, or (when the value read equals the
    // default, so that nothing is stored) a value equal to it.
    const std::string slice = stream.substr(std::size_t(from), std::size_t(is.tellg() - from));
    std::ostringstream written;
    const typename Property::NodeValue &held = (data[c] & 3) == 0   ? property.getNodeDefaultValue()
                                               : (data[c] & 3) == 1 ? property.getEdgeDefaultValue()
                                               : (data[c] & 3) == 2
                                                   ? property.nodeValue(nodes[element])
                                                   : property.edgeValue(edges[element]);
    Descriptor::writeb(written, held);
    typename Property::NodeValue decoded;
    std::istringstream sliceStream(slice);
    if (!Descriptor::readb(sliceStream, decoded))
      fuzzsupport::fail("the bytes of an accepted value do not read again");
    if (written.str() != slice && !(held == decoded))
      fuzzsupport::fail("the property does not hold the value that was read");
    if ((data[c] & 3) == 0 && property.numberOfNonDefaultValuatedNodes() != 0)
      fuzzsupport::fail("a node default read left stored node values");
  }
  if (observer.events != 0)
    fuzzsupport::fail("a binary read notified an observer");
  property.removeObserver(&observer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  if (data[0] & 1)
    run<kel::CoordVectorProperty, kel::LineType>(data + 1, size - 1);
  else
    run<kel::DoubleVectorProperty, kel::DoubleVectorType>(data + 1, size - 1);
  return 0;
}
