// The index side of batch stores that several value stores take in one order: the element ids
// of that order, and where single stores at those ids leave a store that starts empty, worked
// out by the first store that needs it and read by the others, whatever their value type.
#pragma once

#include <cstdint>
#include <vector>

namespace kel {

// Where set() of a value other than the default at each index of a batch in turn leaves a store
// that starts empty (an empty queue counting no value), once known.
struct EmptyStoreReplay {
  // Whether the fields below have been worked out.
  bool known = false;
  // Whether the indices are consecutive and ascending.
  bool run = false;
  // Whether some index comes more than once (not worked out for a run).
  bool repeated = false;
  // The storage state (a StorageState), bounds and count the stores end in (not for a run).
  std::uint32_t state = 0;
  unsigned int low = 0;
  unsigned int high = 0;
  unsigned int stored = 0;
  // How many different indices the batch holds (not for a run).
  unsigned int held = 0;
  // The largest index of the batch.
  unsigned int maxIndex = 0;
};

// The ids of an order of elements, for stores that all take their batches in that order.
struct BatchIndices {
  // The ids of order, in its order; ELT is node or edge.
  template <class ELT> explicit BatchIndices(const std::vector<ELT> &order) : ids(order.size()) {
    for (std::size_t k = 0; k < order.size(); ++k)
      ids[k] = order[k].id;
  }
  std::vector<unsigned int> ids;
  // Filled by the first store into an empty store that these ids go to.
  EmptyStoreReplay replay;
};

} // namespace kel
