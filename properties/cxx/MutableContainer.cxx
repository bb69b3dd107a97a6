// Template bodies of MutableContainer and of its two iterators; included by MutableContainer.h.
#pragma once

#include <algorithm>
#include <cassert>
#include <functional>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "host/Streams.h"
#include "host/ThreadTeam.h"

namespace kel {

namespace detail {

// Holds a freshly made slot value and releases it unless ownership was handed on.
template <class TYPE> class OwnedSlot {
  using Stored = StoredType<TYPE>;
  using Value = typename Stored::Value;

public:
  explicit OwnedSlot(Value v) : value_(std::move(v)) {}
  ~OwnedSlot() {
    if (owned_)
      Stored::destroy(value_);
  }
  OwnedSlot(const OwnedSlot &) = delete;
  OwnedSlot &operator=(const OwnedSlot &) = delete;
  const Value &get() const { return value_; }
  // Hands the value on; the caller now owns it.
  Value release() {
    owned_ = false;
    return std::move(value_);
  }

private:
  Value value_;
  bool owned_ = true;
};

// Copies `value` into a TypedValueContainer<TYPE> holder; reports and copies nothing when the
// holder is of another type.
template <class TYPE> void fillValueHolder(DataMem &holder, const TYPE &value) {
  if (auto *typed = dynamic_cast<TypedValueContainer<TYPE> *>(&holder))
    typed->value = value;
  else
    error() << "IteratorValue::nextValue: the holder is not a TypedValueContainer of the "
               "iterated value type; value not copied"
            << std::endl;
}

} // namespace detail

// ---- MutableContainer ------------------------------------------------------------------

template <class TYPE>
MutableContainer<TYPE>::MutableContainer()
    : vectorSlots_(std::make_unique<ValueQueue>()), defaultCopy_(Stored::clone(TYPE())) {}

template <class TYPE> MutableContainer<TYPE>::~MutableContainer() {
  switch (state_) {
  case VectorState:
  case HashState:
    releaseStoredValues();
    break;
  default:
    reportBadState(__PRETTY_FUNCTION__);
  }
  Stored::destroy(defaultCopy_);
}

template <class TYPE> void MutableContainer<TYPE>::reportBadState(const char *signature) {
  error() << signature << "unexpected state value (serious bug)" << std::endl;
}

template <class TYPE> template <class V> auto MutableContainer<TYPE>::makeStored(V &&v) -> Value {
  if constexpr (Stored::isPointer)
    return pool_.make(std::forward<V>(v));
  else
    return Value(std::forward<V>(v));
}

template <class TYPE> void MutableContainer<TYPE>::dropStored(Value v) noexcept {
  if constexpr (Stored::isPointer)
    pool_.release(v);
}

template <class TYPE> bool MutableContainer<TYPE>::refersToDefault(const Value &slot) const {
  if constexpr (Stored::isPointer)
    return slot == defaultCopy_;
  else
    return Stored::equal(slot, Stored::get(defaultCopy_));
}

template <class TYPE> void MutableContainer<TYPE>::releaseStoredValues() {
  // Every live copy in the pool is a stored value, so the pool destroys them all, in the order
  // they were made rather than the order of their indices: ids that do not follow the writes
  // would otherwise hand the blocks the copies own back to the allocator at random places,
  // which costs it a cache miss or more each. The storage's pointers are dropped after this.
  if constexpr (Stored::isPointer)
    pool_.destroyAll(touchedBy);
}

template <class TYPE>
void MutableContainer<TYPE>::setAll(typename Stored::ReturnedConstValue value) {
  // Everything that can fail comes first, so a failure leaves the store untouched.
  detail::OwnedSlot<TYPE> fresh(Stored::clone(value));
  auto queue = std::make_unique<ValueQueue>();
  switch (state_) {
  case VectorState:
  case HashState:
    releaseStoredValues();
    break;
  default:
    // Which storage is valid is unknown: drop both without releasing their values.
    reportBadState(__PRETTY_FUNCTION__);
  }
  hashSlots_.reset();
  vectorSlots_ = std::move(queue);
  Stored::destroy(defaultCopy_);
  defaultCopy_ = fresh.release();
  state_ = VectorState;
  insertedCount_ = 0;
  lowIndex_ = highIndex_ = NO_INDEX;
  ++defaultChanges_;
}

template <class TYPE>
void MutableContainer<TYPE>::replaceDefault(typename Stored::ReturnedConstValue value) {
  Value fresh = Stored::clone(value);
  // Default slots are re-pointed before the old copy goes, so none is ever left dangling.
  if (vectorSlots_)
    for (Value &slot : *vectorSlots_)
      if (refersToDefault(slot))
        slot = fresh;
  Stored::destroy(defaultCopy_);
  defaultCopy_ = std::move(fresh);
  ++defaultChanges_;
}

template <class TYPE>
auto MutableContainer<TYPE>::get(unsigned int i) const -> typename Stored::ReturnedConstValue {
  if (highIndex_ == NO_INDEX)
    return Stored::get(defaultCopy_);
  switch (state_) {
  case VectorState:
    assert(vectorSlots_ && !hashSlots_ && "VectorState owns only the queue");
    if (i > highIndex_ || i < lowIndex_)
      return Stored::get(defaultCopy_);
    return Stored::get((*vectorSlots_)[i - lowIndex_]);
  case HashState: {
    assert(hashSlots_ && !vectorSlots_ && "HashState owns only the table");
    auto found = hashSlots_->find(i);
    if (found == hashSlots_->end())
      return Stored::get(defaultCopy_);
    return Stored::get(found->second);
  }
  }
  reportBadState(__PRETTY_FUNCTION__);
  return Stored::get(defaultCopy_);
}

template <class TYPE>
auto MutableContainer<TYPE>::get(unsigned int i, bool &notDefault) const ->
    typename Stored::ReturnedValue {
  notDefault = false;
  if (highIndex_ == NO_INDEX)
    return Stored::get(defaultCopy_);
  switch (state_) {
  case VectorState: {
    if (i > highIndex_ || i < lowIndex_)
      return Stored::get(defaultCopy_);
    const Value &slot = (*vectorSlots_)[i - lowIndex_];
    notDefault = !refersToDefault(slot);
    return Stored::get(slot);
  }
  case HashState: {
    auto found = hashSlots_->find(i);
    if (found == hashSlots_->end())
      return Stored::get(defaultCopy_);
    notDefault = true;
    return Stored::get(found->second);
  }
  }
  reportBadState(__PRETTY_FUNCTION__);
  return Stored::get(defaultCopy_);
}

template <class TYPE>
void MutableContainer<TYPE>::set(unsigned int i, typename Stored::ReturnedConstValue value,
                                 bool forceRemoval) {
  if (i == NO_INDEX) {
    error() << "MutableContainer::set: index " << NO_INDEX
            << " is the invalid element and cannot hold a value; nothing stored" << std::endl;
    return;
  }
  if (Stored::equal(defaultCopy_, value)) {
    if (!knownState()) {
      reportBadState(__PRETTY_FUNCTION__);
      return;
    }
    remove(i, forceRemoval);
    return;
  }

  // The copy is made before anything changes, so a failing copy leaves the store as it was;
  // until the storage takes it, a failure releases it again.
  Value copy = makeStored(value);
  try {
    if (!switching_) {
      switching_ = true;
      try {
        compress(std::min(lowIndex_, i), std::max(highIndex_, i), insertedCount_);
      } catch (...) {
        switching_ = false;
        throw;
      }
      switching_ = false;
    }
    // After the density check, which guards the state itself: a corrupt state is reported by
    // compress (for a span of 11 indices or more) and then here.
    if (!knownState()) {
      reportBadState(__PRETTY_FUNCTION__);
      dropStored(copy);
      return;
    }
    if (state_ == VectorState) {
      vectset(i, copy);
      return;
    }
    auto found = hashSlots_->find(i);
    if (found != hashSlots_->end()) {
      dropStored(found->second);
      found->second = copy;
    } else {
      hashSlots_->emplace(i, copy);
      ++insertedCount_;
    }
  } catch (...) {
    dropStored(copy);
    throw;
  }
  highIndex_ = std::max(highIndex_, i);
  lowIndex_ = std::min(lowIndex_, i);
}

template <class TYPE>
void MutableContainer<TYPE>::setNext(unsigned int i, typename Stored::ReturnedConstValue value) {
  // set() would grow the queue by one default slot, find it holding the default, count it and
  // put the copy there: one push of the copy does the same.
  if (state_ == VectorState && highIndex_ != NO_INDEX && i == highIndex_ + 1 && i != NO_INDEX &&
      !Stored::equal(defaultCopy_, value) &&
      !switchDue(VectorState, lowIndex_, i, insertedCount_)) {
    Value copy = makeStored(value);
    try {
      vectorSlots_->push_back(copy);
    } catch (...) {
      dropStored(copy);
      throw;
    }
    highIndex_ = i;
    ++insertedCount_;
    return;
  }
  set(i, value);
}

template <class TYPE>
template <class ELT, class Values>
void MutableContainer<TYPE>::setEachNext(const std::vector<ELT> &order, const Values &values) {
  static_assert(!Stored::isPointer, "setEachNext is for values held in place");
  const std::size_t count = order.size();
  // A value other than the default for a slot the queue already has.
  const auto fillsASlot = [&](std::size_t k) {
    const unsigned int i = order[k].id;
    return state_ == VectorState && lowIndex_ != NO_INDEX && i >= lowIndex_ && i <= highIndex_ &&
           !Stored::equal(defaultCopy_, values[k]);
  };
  for (std::size_t k = 0; k < count;) {
    // Appends, removals and whatever may switch go through setNext, which checks its own case
    // first.
    if (!fillsASlot(k) || switchDue(VectorState, lowIndex_, highIndex_, insertedCount_)) {
      setNext(order[k].id, values[k]);
      ++k;
      continue;
    }
    for (; k < count && fillsASlot(k); ++k)
      vectset(order[k].id, Value(values[k]));
  }
}

template <class TYPE> void MutableContainer<TYPE>::remove(unsigned int i, bool forceRemoval) {
  // Never switches state and never narrows the bounds.
  if (state_ == HashState) {
    auto found = hashSlots_->find(i);
    if (found != hashSlots_->end()) {
      dropStored(found->second);
      hashSlots_->erase(found);
      --insertedCount_;
    }
    return;
  }
  if (i > highIndex_ || i < lowIndex_)
    return;
  Value &slot = (*vectorSlots_)[i - lowIndex_];
  if (!refersToDefault(slot)) {
    Value old = std::move(slot);
    slot = defaultCopy_;
    dropStored(old);
    if (insertedCount_ > 0)
      --insertedCount_;
  } else if (forceRemoval && insertedCount_ > 0) {
    --insertedCount_;
  }
}

template <class TYPE> bool MutableContainer<TYPE>::knownState() const {
  return state_ == VectorState || state_ == HashState;
}

template <class TYPE>
bool MutableContainer<TYPE>::batchable(const unsigned int *indices, const ValueQueue &copies,
                                       bool valuesDiffer) const {
  if (!Stored::isPointer || !knownState())
    return false;
  for (std::size_t k = 0; k < copies.size(); ++k)
    if (indices[k] == NO_INDEX)
      return false;
  if (valuesDiffer)
    return true;
  for (std::size_t k = 0; k < copies.size(); ++k)
    if (Stored::equal(defaultCopy_, Stored::get(copies[k])))
      return false;
  return true;
}

template <class TYPE>
void MutableContainer<TYPE>::setInOrder(const unsigned int *indices, TYPE *values,
                                        std::size_t count) {
  if (count == 0)
    return;
  bool oneStoreEach = !Stored::isPointer || !knownState();
  for (std::size_t k = 0; k < count && !oneStoreEach; ++k)
    oneStoreEach = indices[k] == NO_INDEX || Stored::equal(defaultCopy_, values[k]);
  if (oneStoreEach) {
    for (std::size_t k = 0; k < count; ++k)
      set(indices[k], values[k]);
    return;
  }
  if constexpr (Stored::isPointer) {
    // The new copies are made before anything changes; a failure gives every value back and
    // leaves the store as it was.
    ValueQueue copies;
    auto giveBack = [&] {
      for (std::size_t k = 0; k < copies.size(); ++k) {
        values[k] = std::move(*copies[k]);
        dropStored(copies[k]);
      }
    };
    try {
      for (std::size_t k = 0; k < count; ++k) {
        copies.push_back(nullptr);
        copies.back() = makeStored(std::move(values[k]));
      }
    } catch (...) {
      if (!copies.empty() && copies.back() == nullptr)
        copies.pop_back();
      giveBack();
      throw;
    }
    try {
      storeCopies(indices, copies);
    } catch (...) {
      giveBack();
      throw;
    }
  }
}

template <class TYPE>
void MutableContainer<TYPE>::replayBatch(const unsigned int *indices, std::size_t count,
                                         EmptyStoreReplay &replay) const {
  replay.known = true;
  // A run of consecutive indices into an empty queue: the single stores would append one slot
  // after another, counting each, and never switch (a run is as dense as a span can be).
  replay.run = state_ == VectorState && lowIndex_ == NO_INDEX &&
               std::uint64_t(indices[0]) + count - 1 < NO_INDEX;
  for (std::size_t k = 1; k < count && replay.run; ++k)
    replay.run = indices[k] == indices[0] + k;
  if (replay.run) {
    replay.maxIndex = static_cast<unsigned int>(indices[0] + (count - 1));
    return;
  }
  replay.maxIndex = 0;
  for (std::size_t k = 0; k < count; ++k)
    replay.maxIndex = std::max(replay.maxIndex, indices[k]);
  // Which indices hold a value, before and while the stores are replayed.
  HeldIndices held(std::max<std::size_t>(std::size_t(replay.maxIndex) + 1,
                                         highIndex_ == NO_INDEX ? 0 : std::size_t(highIndex_) + 1));
  if (state_ == VectorState) {
    unsigned int index = lowIndex_;
    for (const Value &slot : *vectorSlots_) {
      if (!refersToDefault(slot))
        held.hold(index);
      ++index;
    }
  } else {
    for (const auto &entry : *hashSlots_)
      held.hold(entry.first);
  }
  replay.repeated = false;
  const Bookkeeping after = replayStores(Bookkeeping{state_, lowIndex_, highIndex_, insertedCount_},
                                         indices, count, held, replay.repeated);
  replay.state = after.state;
  replay.low = after.low;
  replay.high = after.high;
  replay.stored = after.stored;
  replay.held = held.count;
}

template <class TYPE>
void MutableContainer<TYPE>::replayEmptyStore(BatchIndices &shared, std::size_t end) {
  EmptyStoreReplay &replay = shared.replay;
  if (replay.known || end <= replay.replayed)
    return;
  if (replay.replayed == 0) {
    replay.holding = HeldIndices(std::size_t(shared.highest) + 1);
    replay.state = VectorState;
    replay.low = replay.high = NO_INDEX;
    replay.stored = 0;
    replay.repeated = false;
  }
  const Bookkeeping after = replayStores(
      Bookkeeping{static_cast<StorageState>(replay.state), replay.low, replay.high, replay.stored},
      shared.ids.data() + replay.replayed, end - replay.replayed, replay.holding, replay.repeated);
  replay.state = after.state;
  replay.low = after.low;
  replay.high = after.high;
  replay.stored = after.stored;
  replay.replayed = end;
  if (end == shared.ids.size()) {
    replay.held = replay.holding.count;
    replay.known = true;
  }
}

template <class TYPE>
void MutableContainer<TYPE>::storeCopies(const unsigned int *indices, ValueQueue &copies,
                                         BatchIndices *shared) {
  const std::size_t count = copies.size();
  if (count == 0)
    return;
  // The stores leave every empty store that counts no value alike, whatever its value type.
  const bool fromShared =
      shared != nullptr && state_ == VectorState && lowIndex_ == NO_INDEX && insertedCount_ == 0;
  if (fromShared)
    replayEmptyStore(*shared, count);
  EmptyStoreReplay own;
  EmptyStoreReplay &replay = fromShared ? shared->replay : own;
  if (!replay.known)
    replayBatch(indices, count, replay);
  if (replay.run) {
    // The copies in their order are the queue.
    vectorSlots_->swap(copies); // the queue was empty
    lowIndex_ = indices[0];
    highIndex_ = static_cast<unsigned int>(indices[0] + (count - 1));
    insertedCount_ += static_cast<unsigned int>(count);
    return;
  }
  if constexpr (Stored::isPointer) {
    const std::size_t cover = std::max<std::size_t>(
        std::size_t(replay.maxIndex) + 1, highIndex_ == NO_INDEX ? 0 : std::size_t(highIndex_) + 1);
    const bool repeated = replay.repeated;
    const StorageState state = static_cast<StorageState>(replay.state);
    const unsigned int low = replay.low, high = replay.high, stored = replay.stored;
    const unsigned int heldCount = replay.held;
    if (!repeated && state == VectorState && state_ == VectorState && lowIndex_ == NO_INDEX) {
      // Into an empty queue, each index once (a shuffled window, say): every copy is kept and
      // nothing is replaced, so the copies go straight to their slots. They are spread over
      // one contiguous array and the queue copies it in order: the queue's blocks lie wherever
      // the allocator found room for them, and jumping among those cost twice as much.
      const std::size_t span = std::size_t(high - low) + 1;
      // Without holes in the span every slot is written below: only holes need the default.
      std::unique_ptr<Value[]> slots(new Value[span]);
      if (heldCount != span)
        std::fill(slots.get(), slots.get() + span, defaultCopy_);
      // The copies go to their slots, and back into the queue, on a team of threads for a
      // large batch: each index comes once, so no two threads write the same slot, and nothing
      // sees either array until the queue becomes the store's below. Each slot is asked for some
      // copies ahead, so that the misses overlap instead of filling the stores waiting for
      // their lines.
      constexpr std::size_t FETCH_AHEAD = 16;
      const unsigned int team = count < PARALLEL_PLACING_FROM ? 1 : teamFor(count, PLACING_CHUNK);
      const auto place = [&](std::size_t begin, std::size_t end) {
        auto copy = copies.cbegin() + static_cast<std::ptrdiff_t>(begin);
        for (std::size_t k = begin; k < end; ++k, ++copy) {
          if (k + FETCH_AHEAD < end)
            __builtin_prefetch(slots.get() + (indices[k + FETCH_AHEAD] - low), 1);
          slots[indices[k] - low] = *copy;
        }
      };
      forEachChunk(count, PLACING_CHUNK, team, place);
      // The queue is the copies' own, refilled in index order (grown with default slots for
      // the holes): a new queue would take a block from the allocator for every 64 slots, and
      // dropping theirs hand as many back.
      try {
        copies.resize(span, defaultCopy_);
      } catch (...) {
        copies.resize(count);
        throw;
      }
      forEachChunk(span, PLACING_CHUNK, team, [&](std::size_t begin, std::size_t end) {
        std::copy(slots.get() + begin, slots.get() + end,
                  copies.begin() + static_cast<std::ptrdiff_t>(begin));
      });
      vectorSlots_->swap(copies); // the queue was empty
      lowIndex_ = low;
      highIndex_ = high;
      insertedCount_ = stored;
      copies.clear();
      return;
    }

    // The new storage is made before anything changes; a failure leaves the store as it was
    // and the copies with the caller.
    std::unique_ptr<ValueQueue> queue;
    std::unique_ptr<ValueTable> table;
    std::vector<bool> kept; // for the commit, which must not allocate
    {
      kept.assign(cover, false);
      if (state == VectorState) {
        queue = std::make_unique<ValueQueue>(std::size_t(high - low) + 1, defaultCopy_);
      } else {
        table = std::make_unique<ValueTable>();
        table->reserve(heldCount);
      }
      // The values already stored that no store of the batch replaces move over first.
      const auto place = [&](unsigned int i, Value v) {
        if (queue)
          (*queue)[i - low] = v;
        else
          (*table)[i] = v;
      };
      std::vector<bool> replaced(cover, false);
      for (std::size_t k = 0; k < count; ++k)
        replaced[indices[k]] = true;
      if (state_ == VectorState) {
        unsigned int index = lowIndex_;
        for (const Value &slot : *vectorSlots_) {
          if (!refersToDefault(slot) && !replaced[index])
            place(index, slot);
          ++index;
        }
      } else {
        for (const auto &entry : *hashSlots_)
          if (!replaced[entry.first])
            place(entry.first, entry.second);
      }
      // A later store of the same index wins, as it would one store after another.
      for (std::size_t k = 0; k < count; ++k)
        place(indices[k], copies[k]);
    }

    // Every index of the batch drops at most one value: an earlier store's copy of a repeated
    // index, or the value stored there before.
    std::vector<Value> replaced;
    replaced.reserve(count);

    // Commit: gather the values the batch replaced (also earlier stores of a repeated index).
    for (std::size_t k = count; k-- > 0;) {
      if (kept[indices[k]])
        replaced.push_back(copies[k]);
      kept[indices[k]] = true;
    }
    if (state_ == VectorState) {
      unsigned int index = lowIndex_;
      for (const Value &slot : *vectorSlots_) {
        if (!refersToDefault(slot) && kept[index])
          replaced.push_back(slot);
        ++index;
      }
    } else {
      for (const auto &entry : *hashSlots_)
        if (kept[entry.first])
          replaced.push_back(entry.second);
    }
    vectorSlots_ = std::move(queue);
    hashSlots_ = std::move(table);
    state_ = state;
    lowIndex_ = low;
    highIndex_ = high;
    insertedCount_ = stored;
    copies.clear();
    // Released all at once, in the order they lie in the pool rather than by index.
    pool_.releaseMany(replaced.data(), replaced.size(), touchedBy);
  }
}

template <class TYPE>
auto MutableContainer<TYPE>::replayStores(Bookkeeping from, const unsigned int *indices,
                                          std::size_t count, HeldIndices &held, bool &repeated)
    -> Bookkeeping {
  // set()'s bookkeeping: the density check, the switches and the count.
  Bookkeeping at = from;
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned int i = indices[k];
    if (switchDue(at.state, std::min(at.low, i), std::max(at.high, i), at.stored)) {
      if (at.state == VectorState) {
        at.low = held.low;
        at.high = held.high;
      } else {
        at.low = held.count ? held.low : NO_INDEX;
        at.high = held.count ? held.high : NO_INDEX;
      }
      at.stored = held.count;
      at.state = at.state == VectorState ? HashState : VectorState;
    }
    if (at.state == VectorState && at.low == NO_INDEX) {
      at.low = at.high = i;
      ++at.stored;
    } else {
      at.high = std::max(at.high, i);
      at.low = std::min(at.low, i);
      if (!held.held[i])
        ++at.stored;
    }
    if (!held.hold(i))
      repeated = true;
  }
  return at;
}

template <class TYPE> MutableContainer<TYPE>::InOrderParts::~InOrderParts() {
  release();
}

template <class TYPE> void MutableContainer<TYPE>::InOrderParts::release() noexcept {
  if constexpr (Stored::isPointer)
    for (Value copy : copies_)
      store_.dropStored(copy);
  copies_.clear();
  checked_ = true;
  checkedAt_ = store_.defaultChanges_;
}

template <class TYPE>
void MutableContainer<TYPE>::InOrderParts::take(TYPE *values, std::size_t count) {
  // A default changed since checkedAt_ is seen by store(), which then compares every copy.
  for (std::size_t k = 0; k < count; ++k) {
    if constexpr (Stored::isPointer) {
      if (checked_ && Stored::equal(store_.defaultCopy_, values[k]))
        checked_ = false;
      // The slot first, so that a failure cannot leave a copy that nothing owns.
      copies_.push_back(nullptr);
      try {
        copies_.back() = store_.makeStored(std::move(values[k]));
      } catch (...) {
        copies_.pop_back();
        throw;
      }
    } else {
      copies_.push_back(values[k]);
    }
  }
}

template <class TYPE>
void MutableContainer<TYPE>::InOrderParts::take(TYPE *values, std::size_t count,
                                                BatchIndices &shared) {
  if constexpr (Stored::isPointer)
    if (shared.storable && !shared.replay.run)
      replayEmptyStore(shared, copies_.size() + count);
  take(values, count);
}

template <class TYPE>
void MutableContainer<TYPE>::InOrderParts::store(const unsigned int *indices) {
  storeShared(indices, nullptr);
}

template <class TYPE> void MutableContainer<TYPE>::InOrderParts::store(BatchIndices &shared) {
  storeShared(shared.ids.data(), &shared);
}

template <class TYPE>
void MutableContainer<TYPE>::InOrderParts::storeShared(const unsigned int *indices,
                                                       BatchIndices *shared) {
  try {
    if constexpr (Stored::isPointer) {
      if (store_.batchable(indices, copies_, checked_ && checkedAt_ == store_.defaultChanges_)) {
        store_.storeCopies(indices, copies_, shared); // the store owns them now
        return;
      }
    }
    for (std::size_t k = 0; k < copies_.size(); ++k)
      store_.set(indices[k], Stored::get(copies_[k]));
  } catch (...) {
    release();
    throw;
  }
  release();
}

template <class TYPE>
bool MutableContainer<TYPE>::switchDue(StorageState state, unsigned int low, unsigned int high,
                                       unsigned int count) {
  if (high == NO_INDEX || high - low < SWITCH_MIN_SPAN)
    return false;
  const double spanSlots = static_cast<double>(high - low) + 1.0;
  const double stored = static_cast<double>(count);
  return state == VectorState ? stored < spanSlots * HASH_BELOW_DENSITY
                              : stored > spanSlots * QUEUE_ABOVE_DENSITY;
}

template <class TYPE>
void MutableContainer<TYPE>::compress(unsigned int low, unsigned int high, unsigned int count) {
  // A span too short to switch is settled before the state is looked at, so only the density
  // check of a span of 11 indices or more guards (and reports) the state.
  if (high == NO_INDEX || high - low < SWITCH_MIN_SPAN)
    return;
  switch (state_) {
  case VectorState:
    if (switchDue(VectorState, low, high, count))
      vecttohash();
    return;
  case HashState:
    if (switchDue(HashState, low, high, count))
      hashtovect();
    return;
  }
  reportBadState(__PRETTY_FUNCTION__);
}

template <class TYPE> void MutableContainer<TYPE>::vectset(unsigned int i, Value owned) {
  assert(state_ == VectorState && vectorSlots_ && "vectset needs the queue");
  if (lowIndex_ == NO_INDEX) {
    vectorSlots_->push_back(owned);
    lowIndex_ = highIndex_ = i;
    ++insertedCount_;
    return;
  }
  // The bounds move one slot at a time with the queue, so a failed growth leaves both in step.
  while (highIndex_ < i) {
    vectorSlots_->push_back(defaultCopy_);
    ++highIndex_;
  }
  while (lowIndex_ > i) {
    vectorSlots_->push_front(defaultCopy_);
    --lowIndex_;
  }
  assert(vectorSlots_->size() == std::size_t(highIndex_ - lowIndex_) + 1 &&
         "the queue covers exactly [lowIndex, highIndex]");
  Value &slot = (*vectorSlots_)[i - lowIndex_];
  if (refersToDefault(slot))
    ++insertedCount_;
  else
    dropStored(slot);
  slot = std::move(owned);
}

template <class TYPE> void MutableContainer<TYPE>::vecttohash() {
  // The table is filled first and the queue dropped last: if filling fails, the queue is intact.
  auto table = std::make_unique<ValueTable>();
  table->reserve(insertedCount_);
  unsigned int newLow = NO_INDEX;
  unsigned int newHigh = 0;
  unsigned int count = 0;
  unsigned int index = lowIndex_;
  for (const Value &slot : *vectorSlots_) {
    if (!refersToDefault(slot)) {
      table->emplace(index, slot);
      newLow = std::min(newLow, index);
      newHigh = std::max(newHigh, index);
      ++count;
    }
    ++index;
  }
  vectorSlots_.reset(); // its default slots only referred to defaultCopy_
  hashSlots_ = std::move(table);
  lowIndex_ = newLow;
  highIndex_ = newHigh;
  insertedCount_ = count;
  state_ = HashState;
}

template <class TYPE> void MutableContainer<TYPE>::hashtovect() {
  unsigned int low = NO_INDEX;
  unsigned int high = 0;
  for (const auto &entry : *hashSlots_) {
    assert((!refersToDefault(entry.second) || !Stored::isPointer) &&
           "the table never holds the shared default copy");
    if (!refersToDefault(entry.second)) {
      low = std::min(low, entry.first);
      high = std::max(high, entry.first);
    }
  }
  // The queue is built whole before the table goes, so a failure leaves the table intact.
  auto queue = std::make_unique<ValueQueue>();
  unsigned int count = 0;
  if (low != NO_INDEX) {
    queue->resize(std::size_t(high - low) + 1, defaultCopy_);
    for (const auto &entry : *hashSlots_) {
      if (!refersToDefault(entry.second)) {
        (*queue)[entry.first - low] = entry.second;
        ++count;
      }
    }
  } else {
    high = NO_INDEX;
  }
  hashSlots_.reset(); // the values now belong to the queue
  vectorSlots_ = std::move(queue);
  lowIndex_ = low;
  highIndex_ = high;
  insertedCount_ = count;
  state_ = VectorState;
}

template <class TYPE>
IteratorValue *MutableContainer<TYPE>::findAllValues(typename Stored::ReturnedConstValue value,
                                                     bool equal) const {
  if (equal && Stored::equal(defaultCopy_, value))
    return nullptr;
  switch (state_) {
  case VectorState:
    return new IteratorVect<TYPE>(value, equal, *vectorSlots_, lowIndex_);
  case HashState:
    return new IteratorHash<TYPE>(value, equal, *hashSlots_);
  }
  reportBadState(__PRETTY_FUNCTION__);
  return nullptr;
}

// ---- IteratorVect ----------------------------------------------------------------------

template <class TYPE>
IteratorVect<TYPE>::IteratorVect(const TYPE &value, bool equal, const ValueQueue &slots,
                                 unsigned int startIndex)
    : wanted(value), wantEqual(equal), position(startIndex), queue(&slots), cursor(slots.begin()) {
  skipUnmatched();
}

template <class TYPE> void IteratorVect<TYPE>::skipUnmatched() {
  while (cursor != queue->end() && StoredType<TYPE>::equal(*cursor, wanted) != wantEqual) {
    ++cursor;
    ++position;
  }
}

template <class TYPE> void IteratorVect<TYPE>::advance() {
  ++cursor;
  ++position;
  skipUnmatched();
}

template <class TYPE> bool IteratorVect<TYPE>::hasNext() {
  return position != MutableContainer<TYPE>::NO_INDEX && cursor != queue->end();
}

template <class TYPE> unsigned int IteratorVect<TYPE>::next() {
  const unsigned int index = position;
  advance();
  return index;
}

template <class TYPE> unsigned int IteratorVect<TYPE>::nextValue(DataMem &holder) {
  detail::fillValueHolder(holder, StoredType<TYPE>::get(*cursor));
  return next();
}

// ---- IteratorHash ----------------------------------------------------------------------

template <class TYPE>
IteratorHash<TYPE>::IteratorHash(const TYPE &value, bool equal, const ValueTable &entries)
    : wanted(value), wantEqual(equal), table(&entries), cursor(entries.begin()) {
  skipUnmatched();
}

template <class TYPE> void IteratorHash<TYPE>::skipUnmatched() {
  while (cursor != table->end() && StoredType<TYPE>::equal(cursor->second, wanted) != wantEqual)
    ++cursor;
}

template <class TYPE> bool IteratorHash<TYPE>::hasNext() {
  return cursor != table->end();
}

template <class TYPE> unsigned int IteratorHash<TYPE>::next() {
  const unsigned int key = cursor->first;
  ++cursor;
  skipUnmatched();
  return key;
}

template <class TYPE> unsigned int IteratorHash<TYPE>::nextValue(DataMem &holder) {
  detail::fillValueHolder(holder, StoredType<TYPE>::get(cursor->second));
  return next();
}

} // namespace kel
