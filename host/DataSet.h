// Named, typed values handed to plug-ins: the parameters of an algorithm run.
#pragma once

#include "DataMem.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kel {

// A list of (key, value) entries. Lookups take the first entry whose key matches byte for
// byte; reading an entry as another type than it holds fails.
class DataSet {
public:
  DataSet() = default;
  DataSet(const DataSet &other);
  DataSet &operator=(const DataSet &other);

  // Stores a copy of `value` under `key`, replacing the value of an existing entry in place.
  template <class T> void set(const std::string &key, const T &value);
  // Copies the value under `key` into `value`; false, leaving `value`, when the key is absent
  // or its entry holds another type.
  template <class T> bool get(const std::string &key, T &value) const;
  // Whether an entry has this key.
  bool exists(const std::string &key) const;
  // The type of the value under `key`; null when absent.
  const std::type_info *typeOf(const std::string &key) const;
  // Removes the first entry with this key, if any.
  void remove(const std::string &key);
  // Number of entries.
  std::size_t size() const { return entries_.size(); }
  // The keys in entry order.
  std::vector<std::string> keys() const;

private:
  struct Holder : DataMem {
    virtual const std::type_info &type() const = 0;
    virtual Holder *clone() const = 0;
  };
  template <class T> struct TypedHolder final : Holder {
    explicit TypedHolder(const T &v) : value(v) {}
    const std::type_info &type() const override { return typeid(T); }
    Holder *clone() const override { return new TypedHolder(value); }
    T value;
  };
  const Holder *find(const std::string &key) const;
  Holder *find(const std::string &key);

  std::vector<std::pair<std::string, std::unique_ptr<Holder>>> entries_;
};

template <class T> void DataSet::set(const std::string &key, const T &value) {
  auto fresh = std::make_unique<TypedHolder<T>>(value);
  for (auto &entry : entries_)
    if (entry.first == key) {
      entry.second = std::move(fresh);
      return;
    }
  entries_.emplace_back(key, std::move(fresh));
}

template <class T> bool DataSet::get(const std::string &key, T &value) const {
  const Holder *h = find(key);
  if (h == nullptr || h->type() != typeid(T))
    return false;
  value = static_cast<const TypedHolder<T> *>(h)->value;
  return true;
}

} // namespace kel
