// The type-erased holder of one value that data sets and the generic property operations
// exchange; the typed form is TypedValueContainer.
#pragma once

namespace kel {

// A holder of one value of a type known only at run time. The owner deletes it.
struct DataMem {
  virtual ~DataMem() = default;
};

} // namespace kel
