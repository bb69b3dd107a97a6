// Shared helpers of the MutableContainer tests: distinct sample values per stored type, a
// capture of the host error stream, and the test-only hook that corrupts a store's state.
#pragma once

#include "support/ErrorCapture.h"
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/Streams.h"
#include "host/Vector.h"
#include "properties/MutableContainer.h"

namespace kel {

// Test-only: reaches the private state of a store to simulate memory corruption.
template <class TYPE> struct MutableContainerTestAccess {
  static void setState(MutableContainer<TYPE> &c, std::uint32_t raw) {
    c.state_ = static_cast<StorageState>(raw);
  }
};

} // namespace kel

namespace sunburst_test {

using kel::Coord;
using kel::Size;
using DoubleVec = std::vector<double>;
using CoordVec = std::vector<Coord>;

// Sample values: make(k) for k >= 0 are pairwise different and all differ from TYPE(), the
// default of a new store.
template <class TYPE> struct Sample;

template <> struct Sample<DoubleVec> {
  static DoubleVec make(int k) { return {double(k), k + 0.5}; }
  static DoubleVec nan() { return {1.0, std::numeric_limits<double>::quiet_NaN()}; }
};
template <> struct Sample<CoordVec> {
  static CoordVec make(int k) { return {Coord(float(k), 1.f, 2.f), Coord(0.f, float(k), 0.f)}; }
};
template <> struct Sample<double> {
  static double make(int k) { return k + 1.25; }
};
template <> struct Sample<int> {
  static int make(int k) { return k + 1; }
};
template <> struct Sample<Coord> {
  static Coord make(int k) { return Coord(float(k + 1), -1.f, 0.5f); }
};
template <> struct Sample<Size> {
  static Size make(int k) { return Size(float(k + 1), 2.f, 3.f); }
};

using sunburst_test::ErrorCapture;

// Every index an iterator yields, in order; the iterator is deleted.
inline std::vector<unsigned> drain(kel::IteratorValue *it) {
  std::vector<unsigned> out;
  while (it && it->hasNext())
    out.push_back(it->next());
  delete it;
  return out;
}

} // namespace sunburst_test
