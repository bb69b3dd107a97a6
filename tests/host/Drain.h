// Reads a host iterator to its end into a vector and deletes it.
#pragma once

#include "host/Iterator.h"

#include <memory>
#include <vector>

namespace sunburst_test {

template <class T> std::vector<T> drain(kel::Iterator<T> *it) {
  std::unique_ptr<kel::Iterator<T>> owned(it);
  std::vector<T> out;
  while (owned->hasNext())
    out.push_back(owned->next());
  return out;
}

} // namespace sunburst_test
