// How a value store keeps one value of type TYPE: in place (small plain values) or by pointer
// to an owned heap copy (vectors and strings), so that moving a value between storages never
// copies it.
#pragma once

#include <string>
#include <vector>

namespace kel {

// Values held in place: a slot is the value itself. Copies are cheap and never shared.
template <class TYPE> struct StoredType {
  // What a storage slot holds.
  using Value = TYPE;
  // What reads hand out; it refers into the store, so it lives until that slot changes.
  using ReturnedValue = const TYPE &;
  // What reads hand out from a const store, and what writers take.
  using ReturnedConstValue = const TYPE &;
  // Whether Value is a pointer to an owned copy.
  static constexpr bool isPointer = false;

  // A slot holding a copy of v.
  static Value clone(const TYPE &v) { return v; }
  // Releases what a slot owns (nothing for in-place values).
  static void destroy(const Value &) {}
  // The value a slot holds.
  static const TYPE &get(const Value &slot) { return slot; }
  // Whether the slot's value equals v, by TYPE's operator==.
  static bool equal(const Value &slot, const TYPE &v) { return slot == v; }
};

// Values held by pointer: a slot owns one heap copy, or shares the store's default copy.
template <class TYPE> struct StoredByPointer {
  using Value = TYPE *;
  using ReturnedValue = const TYPE &;
  using ReturnedConstValue = const TYPE &;
  static constexpr bool isPointer = true;

  // A new heap copy of v, owned by the caller; throws std::bad_alloc and leaks nothing.
  static Value clone(const TYPE &v) { return new TYPE(v); }
  // Releases the heap copy; null is allowed.
  static void destroy(Value slot) { delete slot; }
  // The value a slot points to. \pre slot is not null.
  static const TYPE &get(Value slot) { return *slot; }
  // Whether the pointed-to value equals v, by TYPE's operator== (element-wise for vectors:
  // a NaN double never equals anything, Coord elements compare with their tolerance).
  static bool equal(Value slot, const TYPE &v) { return *slot == v; }
};

// Vectors of any element type are held by pointer.
template <class T, class A>
struct StoredType<std::vector<T, A>> : StoredByPointer<std::vector<T, A>> {};

// Strings are held by pointer.
template <> struct StoredType<std::string> : StoredByPointer<std::string> {};

} // namespace kel
