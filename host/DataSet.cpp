// The non-template parts of data sets: copying, lookup by exact key, removal.
#include "DataSet.h"

#include <algorithm>

namespace kel {

// Keeps entries in a vector in insertion order and searches it linearly, so a lookup costs time
// proportional to the number of entries. Each entry owns its holder, and copying a set clones
// every holder through the virtual clone(), so two sets never share a value. Existence checks,
// type queries and typed reads all go through find().
DataSet::DataSet(const DataSet &other) {
  entries_.reserve(other.entries_.size());
  for (const auto &entry : other.entries_)
    entries_.emplace_back(entry.first, std::unique_ptr<Holder>(entry.second->clone()));
}

DataSet &DataSet::operator=(const DataSet &other) {
  if (this != &other) {
    DataSet copy(other); // built in full before this one changes
    entries_.swap(copy.entries_);
  }
  return *this;
}

const DataSet::Holder *DataSet::find(const std::string &key) const {
  for (const auto &entry : entries_)
    if (entry.first == key)
      return entry.second.get();
  return nullptr;
}

DataSet::Holder *DataSet::find(const std::string &key) {
  // Casting const away is sound here: this overload runs only on a non-const set.
  return const_cast<Holder *>(static_cast<const DataSet *>(this)->find(key));
}

bool DataSet::exists(const std::string &key) const {
  return find(key) != nullptr;
}

const std::type_info *DataSet::typeOf(const std::string &key) const {
  const Holder *h = find(key);
  // type_info objects live until the program ends, so the pointer outlasts the entry.
  return h ? &h->type() : nullptr;
}

void DataSet::remove(const std::string &key) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&key](const auto &entry) { return entry.first == key; });
  if (it != entries_.end())
    entries_.erase(it);
}

std::vector<std::string> DataSet::keys() const {
  std::vector<std::string> result;
  result.reserve(entries_.size());
  for (const auto &entry : entries_)
    result.push_back(entry.first);
  return result;
}

} // namespace kel
