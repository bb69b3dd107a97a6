// The host's iterator interface over node, edge or raw id handles, and an iterator over a
// copied sequence that graphs hand out.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kel {

// Abstract forward iterator; call next() only after hasNext() returned true.
// Iterators returned by the host belong to the caller, who deletes them.
template <class T> class Iterator {
public:
  virtual ~Iterator() = default;
  // The current element, then advance.
  virtual T next() = 0;
  // Whether next() may be called.
  virtual bool hasNext() = 0;
};

// Iterates over its own copy of a sequence.
template <class T> class VectorIterator : public Iterator<T> {
public:
  explicit VectorIterator(std::vector<T> elements) : elements_(std::move(elements)) {}
  T next() override { return elements_[pos_++]; }
  bool hasNext() override { return pos_ < elements_.size(); }

private:
  std::vector<T> elements_;
  std::size_t pos_ = 0;
};

} // namespace kel
