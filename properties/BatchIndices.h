// The index side of batch stores that several value stores take in one order: the element ids
// of that order, and where single stores at those ids leave a store that starts empty, worked
// out by the stores that need it, as they take their values or at the end, and read by the
// others, whatever their value type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kel {

// The indices that hold a value while stores are replayed: without removals the set only
// grows, so its bounds and size are kept as it grows.
struct HeldIndices {
  std::vector<bool> held;
  unsigned int low = ~0u;
  unsigned int high = 0;
  unsigned int count = 0;
  // None held among [0, cover).
  explicit HeldIndices(std::size_t cover = 0) : held(cover, false) {}
  // Marks i as held; false when it was held already.
  bool hold(unsigned int i) {
    if (held[i])
      return false;
    held[i] = true;
    low = std::min(low, i);
    high = std::max(high, i);
    ++count;
    return true;
  }
};

// Where set() of a value other than the default at each index of a batch in turn leaves a store
// that starts empty (an empty queue counting no value), once known; while the stores are
// replayed a part at a time, where the first `replayed` of them leave it.
struct EmptyStoreReplay {
  // Whether the fields below have been worked out for the whole batch.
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
  // How many of the batch's stores a replay a part at a time has been through, and the
  // indices they hold.
  std::size_t replayed = 0;
  HeldIndices holding;
};

// The ids of an order of elements, for stores that all take their batches in that order.
struct BatchIndices {
  // The ids of order, in its order, the largest of them and whether they form a run; ELT is
  // node or edge.
  template <class ELT> explicit BatchIndices(const std::vector<ELT> &order) : ids(order.size()) {
    bool run = !order.empty();
    for (std::size_t k = 0; k < order.size(); ++k) {
      const unsigned int id = order[k].id;
      ids[k] = id;
      highest = std::max(highest, id);
      run = run && id == ids[0] + k;
    }
    // A run cannot reach the marker of no index, which no store holds.
    storable = highest != ~0u;
    replay.run = run && storable;
    replay.known = replay.run;
    replay.maxIndex = highest;
  }
  std::vector<unsigned int> ids;
  // The largest id (0 for an empty order), and whether none is the marker of no index.
  unsigned int highest = 0;
  bool storable = true;
  // Worked out by the stores into an empty store that these ids go to.
  EmptyStoreReplay replay;
};

} // namespace kel
