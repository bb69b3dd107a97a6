// The per-element value store of node and edge properties: element index -> value, with one
// shared default for every index never given another, kept dense or sparse as density dictates.
//
// Storage states
//   VectorState: a double-ended queue of slots covering [lowIndex, highIndex], slot k holding
//     index lowIndex + k. A slot holds either a stored value or the default.
//   HashState:   a hash table holding only the indices that have a stored value.
//
// Switching rule (checked by set() before it stores a value that is not the default; never on
// removals). With span = max(highIndex, i) - min(lowIndex, i) over the store including index i
// and count = stored values before this store:
//   - no switch while span < SWITCH_MIN_SPAN (10), so only spans of at least 11 indices are
//     ever reconsidered;
//   - VectorState -> HashState when count < (span + 1) * HASH_BELOW_DENSITY (0.25): fewer
//     than a quarter of the span would hold values;
//   - HashState -> VectorState when count > (span + 1) * QUEUE_ABOVE_DENSITY (0.375);
//   - in between the store stays as it is, so a store near one threshold does not flip back
//     and forth. setAll() always returns to an empty VectorState.
// A switch moves the existing slots; no value is copied for values held by pointer.
//
// Invariants (between calls)
//   1. VectorState owns only the queue, HashState only the table.
//   2. VectorState: lowIndex == highIndex == 0xFFFFFFFF with an empty queue, or the queue has
//      exactly highIndex - lowIndex + 1 slots; no slot is null or released.
//   3. HashState: every entry is a stored value (never the default) with its key inside
//      [lowIndex, highIndex]; removals never narrow the bounds.
//   4. Indices are 0 .. 0xFFFFFFFE; 0xFFFFFFFF marks an absent bound and is never stored
//      (set() refuses it with a line on kel::error()).
// A state other than the two (memory corruption) makes get, set, findAllValues, setAll, the
// destructor and the density check write their signature and "unexpected state value (serious
// bug)" to kel::error(); set() of a non-default value over a span of 11 indices or more runs the
// density check first, so it writes the check's line and then its own;
// reads then return the default, set and findAllValues do nothing, setAll and the destructor
// release no stored value (setAll still installs its default and resets to an empty queue).
//
// Values held by pointer (std::vector, std::string; see StoredType.h): the store owns one heap
// copy per stored value and one of the default; default slots all point to that one copy, and
// "the slot is the default" is a pointer identity test. A reference returned by get() stays
// valid until that index changes or the store is reset, across switches.
// Values held in place (double, int, Coord, Size, ...): default slots hold a copy of the
// default and "the slot is the default" is an equality test, so a stored value that equals the
// default (after replaceDefault) reads as default in VectorState. The switching rule is the
// same. A reference from get() stays valid only until the next write. A default that is unequal
// to itself (NaN) is not supported for in-place values.
//
// Exception safety: a failed copy or allocation propagates std::bad_alloc (or what the value's
// copy throws); the copy under construction is released and the store stays valid. set(),
// setAll(), replaceDefault() and a storage switch leave the store as it was when they fail
// (for in-place values, replaceDefault needs a copy assignment that cannot fail); set() may
// have switched state before its own store failed.
//
// Concurrency: reads (get, findAllValues, iterators) may run together while nothing writes.
// Any write, a switch included, invalidates every outstanding iterator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "host/DataMem.h"
#include "host/Iterator.h"
#include "properties/BatchIndices.h"
#include "properties/CopyPool.h"
#include "properties/StoredType.h"

namespace kel {

// The two storage states of a MutableContainer.
enum StorageState : std::uint32_t { VectorState = 0, HashState = 1 };

// A DataMem holding one value of a known type.
template <class TYPE> struct TypedValueContainer : public DataMem {
  TYPE value;
  // Holds a value-initialised TYPE.
  TypedValueContainer() : value() {}
  // Holds a copy of v.
  explicit TypedValueContainer(const TYPE &v) : value(v) {}
  ~TypedValueContainer() override = default;
};

// Iterator over element indices that can also hand out the value under the cursor.
class IteratorValue : public Iterator<unsigned int> {
public:
  // Copies the current value into holder (a TypedValueContainer of the store's type), then
  // advances like next() and returns the index. \pre hasNext() is true.
  virtual unsigned int nextValue(DataMem &holder) = 0;
};

template <class TYPE> struct MutableContainerTestAccess;

// Element index -> value store with a shared default; see the banner for states and rules.
// Not copyable: owners copy values element by element.
template <class TYPE> class MutableContainer {
  using Stored = StoredType<TYPE>;
  using Value = typename Stored::Value;
  using ValueQueue = std::deque<Value>;
  using ValueTable = std::unordered_map<unsigned int, Value>;

public:
  // The marker of an absent bound; never a stored index.
  static constexpr unsigned int NO_INDEX = 0xFFFFFFFFu;
  // The switching rule's numbers (see the banner): spans below SWITCH_MIN_SPAN never switch;
  // the queue turns to hashing below HASH_BELOW_DENSITY values per index of the span, and the
  // table back to the queue above QUEUE_ABOVE_DENSITY.
  static constexpr unsigned int SWITCH_MIN_SPAN = 10;
  static constexpr double HASH_BELOW_DENSITY = 0.25;
  static constexpr double QUEUE_ABOVE_DENSITY = 0.375;

  // An empty store in VectorState whose default is a value-initialised TYPE (an empty vector).
  MutableContainer();
  // Releases every stored copy, the storage and the default.
  ~MutableContainer();
  MutableContainer(const MutableContainer &) = delete;
  MutableContainer &operator=(const MutableContainer &) = delete;

  // Drops every stored value; afterwards every index reads `value`, the count is 0 and the
  // state is an empty VectorState.
  void setAll(typename Stored::ReturnedConstValue value);
  // Changes the default to `value`; stored values, bounds, count and state are kept.
  void replaceDefault(typename Stored::ReturnedConstValue value);
  // Stores a copy of `value` at index i, or removes i's stored value when `value` equals the
  // default. forceRemoval: a removal at an in-range VectorState index that already reads as
  // default still lowers the count (never below 0). \pre i != NO_INDEX (rejected with an error).
  void set(unsigned int i, typename Stored::ReturnedConstValue value, bool forceRemoval = false);
  // The same as set(i, value), with its commonest case done inline: in VectorState, a value
  // that is not the default stored just past the highest index, with no switch due.
  void setNext(unsigned int i, typename Stored::ReturnedConstValue value);
  // setNext(order[k].id, values[k]) for every k of order in turn, for values held in place,
  // ending where those leave the store. A stretch of values other than the default for indices
  // inside the queue of a store with no switch due goes straight to its slots: such stores only
  // fill slots, so the density only grows and none of them would switch (a graph's nodes
  // written again, say).
  template <class ELT, class Values>
  void setEachNext(const std::vector<ELT> &order, const Values &values);
  // Stores values[k] at indices[k] for k = 0 .. count - 1, moving the values in, and ends in
  // exactly the state that set(indices[k], values[k]) called for each k in turn leaves: the
  // same storage state, bounds, count and values. Where every value differs from the default,
  // values held by pointer are not copied and the store is rebuilt once, whatever number of
  // switches the single stores would have made; otherwise it is those single stores. On an
  // allocation failure the store and the values are as they were. \pre no index is NO_INDEX.
  void setInOrder(const unsigned int *indices, TYPE *values, std::size_t count);

  // The values of a setInOrder handed over in parts, for a caller that makes them a block at a
  // time: take() moves the next values into copies that the store owns (values held in place
  // are copied) and stores nothing; store() then ends exactly where setInOrder with every value
  // taken would. Dropped without store(), it releases its copies and the store is untouched.
  class InOrderParts {
  public:
    // Parts for `store`, which must outlive them.
    explicit InOrderParts(MutableContainer &store)
        : store_(store), checkedAt_(store.defaultChanges_) {}
    ~InOrderParts();
    InOrderParts(const InOrderParts &) = delete;
    InOrderParts &operator=(const InOrderParts &) = delete;
    // Takes values[0 .. count) as the next values. On an allocation failure the values not
    // yet taken are left as they were, the ones taken stay taken.
    void take(TYPE *values, std::size_t count);
    // The same for values that go to the next ids of shared.ids: the stores into an empty
    // store are replayed meanwhile, as far as these values go, unless shared has done so
    // already, so that store(shared) finds that work done. \pre every take() of these parts
    // is one of these, at the same shared.
    void take(TYPE *values, std::size_t count, BatchIndices &shared);
    // Stores every value taken at indices[k] for the k-th, in order, as setInOrder does (in
    // one rebuild where every value differs from the default, else one set() after another).
    // The parts are empty afterwards, and also when it fails.
    // \pre indices holds one index per value taken, none of them NO_INDEX.
    void store(const unsigned int *indices);
    // The same at shared.ids, with the replay of those stores into an empty store taken from
    // shared as far as other stores have worked it out, and left there for later ones.
    // \pre shared.ids holds one id per value taken; shared.replay, as far as worked out, was
    // worked out for those ids.
    void store(BatchIndices &shared);

  private:
    // Releases the copies not handed on.
    void release() noexcept;
    // store(indices) with the replay shared, when not null.
    void storeShared(const unsigned int *indices, BatchIndices *shared);

    MutableContainer &store_;
    // In the order taken; when they go to an empty queue at consecutive indices, they become
    // the queue itself.
    ValueQueue copies_;
    // Whether every value taken is known to differ from the store's default, which has not
    // changed since checkedAt_: each is compared as it is taken, while it is at hand, so that
    // store() need not read every copy again.
    bool checked_ = true;
    unsigned int checkedAt_;
  };
  // The value at i: its stored value or the default.
  typename Stored::ReturnedConstValue get(unsigned int i) const;
  // The value at i; notDefault tells whether i holds a stored value.
  typename Stored::ReturnedValue get(unsigned int i, bool &notDefault) const;
  // A new iterator, owned by the caller, over the indices whose value equals `value` (equal)
  // or differs from it (!equal). Null when equal is true and `value` is the default. Indices
  // ascend in VectorState (default slots included in the comparison); table order in HashState.
  IteratorValue *findAllValues(typename Stored::ReturnedConstValue value, bool equal = true) const;
  // How many stored (non-default) values the store counts.
  unsigned int numberOfStoredValues() const { return insertedCount_; }

  // Read-only views of the internal state, for tests and diagnostics.
  StorageState storageState() const { return state_; }
  // Lowest recorded index, NO_INDEX when none.
  unsigned int lowIndex() const { return lowIndex_; }
  // Highest recorded index, NO_INDEX when none (0 after switching an empty queue to hashing).
  unsigned int highIndex() const { return highIndex_; }

private:
  // Test-only hook: lets the tests force a corrupt state to exercise the state guard.
  friend struct MutableContainerTestAccess<TYPE>;

  // A batch of values held by pointer into an empty queue at shuffled indices puts its copies
  // in their slots on a team of threads from this many copies on, each taking PLACING_CHUNK
  // at a time: below that, waking the team costs more than the placing (10^5 copies: 1.4 ms on
  // a team against 1.2 alone; 3 * 10^5: 2.7-3.6 against 4.1-4.5).
  static constexpr std::size_t PARALLEL_PLACING_FROM = std::size_t(1) << 17;
  static constexpr std::size_t PLACING_CHUNK = std::size_t(1) << 15;

  // The memory that destroying a stored copy reaches: the block it owns.
  static const void *touchedBy(const TYPE &copy) { return copy.data(); }
  // Whether setInOrder may rebuild the store once for the values held by `copies`: values held
  // by pointer, a known state, no NO_INDEX and no value equal to the default; the values are
  // not compared again when valuesDiffer tells that none equals it.
  bool batchable(const unsigned int *indices, const ValueQueue &copies,
                 bool valuesDiffer = false) const;
  // A store's state, bounds and count, as set()'s bookkeeping leaves them.
  struct Bookkeeping {
    StorageState state;
    unsigned int low;
    unsigned int high;
    unsigned int stored;
  };
  // Where set() of a value other than the default at indices[0], ..., indices[count - 1] in
  // turn leaves a store that starts at `from` holding the indices of `held`; held then holds
  // every index too. repeated is set when an index was held before its store (and otherwise
  // left as it was).
  static Bookkeeping replayStores(Bookkeeping from, const unsigned int *indices, std::size_t count,
                                  HeldIndices &held, bool &repeated);
  // Works out where the stores of count values at indices leave this store as it stands (in
  // `replay`, which then is known). \pre count > 0, no index is NO_INDEX.
  void replayBatch(const unsigned int *indices, std::size_t count, EmptyStoreReplay &replay) const;
  // Replays the stores of shared.ids[0 .. end) into an empty store from where the last call
  // left off, so that the replay is known once end reaches the last id.
  // \pre shared.storable, end <= shared.ids.size().
  static void replayEmptyStore(BatchIndices &shared, std::size_t end);
  // setInOrder's single rebuild, with the copies already made, copies[k] for indices[k]; the
  // store owns them once it returns (copies is then left empty). An empty store that counts no
  // value takes the replay from `shared` as far as known and completes it there; shared may be
  // null. On a failure the store is as it was and the copies are the caller's.
  // \pre batchable(indices, copies); shared, when not null, holds these indices.
  void storeCopies(const unsigned int *indices, ValueQueue &copies, BatchIndices *shared = nullptr);
  // Whether the switching rule turns `state` to the other state for a store spanning
  // [low, high] holding count values.
  static bool switchDue(StorageState state, unsigned int low, unsigned int high,
                        unsigned int count);
  // The density check: may switch state for a store spanning [low, high] holding count values.
  void compress(unsigned int low, unsigned int high, unsigned int count);
  // Removes i's stored value (set() of the default). \pre the state is one of the two.
  void remove(unsigned int i, bool forceRemoval);
  // Whether the state is one of the two (not corrupt).
  bool knownState() const;
  // Puts `owned` into the queue at index i, growing the queue with default slots. On failure
  // the queue is still valid and `owned` is not taken.
  void vectset(unsigned int i, Value owned);
  // Moves every stored slot of the queue into a new table.
  void vecttohash();
  // Moves every table entry into a new queue.
  void hashtovect();

  // A stored value made from v (for pointers a copy in the pool) and its release.
  template <class V> Value makeStored(V &&v);
  void dropStored(Value v) noexcept;
  // Whether a slot stands for the default: identity for pointers, equality for in-place values.
  bool refersToDefault(const Value &slot) const;
  // Releases every stored value (default slots are only references); the storage still holds
  // their pointers, which the caller drops.
  void releaseStoredValues();
  // Writes the state guard's line for the operation `signature`.
  static void reportBadState(const char *signature);

  std::unique_ptr<ValueQueue> vectorSlots_;
  std::unique_ptr<ValueTable> hashSlots_;
  unsigned int lowIndex_ = NO_INDEX;
  unsigned int highIndex_ = NO_INDEX;
  Value defaultCopy_;
  StorageState state_ = VectorState;
  unsigned int insertedCount_ = 0;
  // True while set() runs the density check. A switch moves slots itself and never stores
  // through set(); the guard keeps it that way should one ever do so, since each such store
  // would run the check again on a half-moved store and could start a second switch inside
  // the first.
  bool switching_ = false;
  // How many times setAll() or replaceDefault() has put a new default in.
  unsigned int defaultChanges_ = 0;
  // Where the stored copies of values held by pointer live (the default is a copy of its own).
  struct NoPool {};
  std::conditional_t<Stored::isPointer, CopyPool<TYPE>, NoPool> pool_;
};

// Iterates over a VectorState queue in ascending index order, keeping the slots whose value
// equals (or differs from) its own copy of the wanted value.
template <class TYPE> class IteratorVect : public IteratorValue {
  using Value = typename StoredType<TYPE>::Value;
  using ValueQueue = std::deque<Value>;

public:
  // Starts at the first matching slot of `queue`, whose first slot holds index `startIndex`.
  IteratorVect(const TYPE &value, bool equal, const ValueQueue &queue, unsigned int startIndex);
  unsigned int next() override;
  bool hasNext() override;
  unsigned int nextValue(DataMem &holder) override;

private:
  // Moves past the current slot, then past every slot that does not match.
  void advance();
  void skipUnmatched();

  TYPE wanted;
  bool wantEqual;
  unsigned int position;
  const ValueQueue *queue;
  typename ValueQueue::const_iterator cursor;
};

// Iterates over a HashState table in the table's own order, keeping the entries whose value
// equals (or differs from) its own copy of the wanted value.
template <class TYPE> class IteratorHash : public IteratorValue {
  using Value = typename StoredType<TYPE>::Value;
  using ValueTable = std::unordered_map<unsigned int, Value>;

public:
  // Starts at the first matching entry of `table`.
  IteratorHash(const TYPE &value, bool equal, const ValueTable &table);
  unsigned int next() override;
  bool hasNext() override;
  unsigned int nextValue(DataMem &holder) override;

private:
  void skipUnmatched();

  TYPE wanted;
  bool wantEqual;
  const ValueTable *table;
  typename ValueTable::const_iterator cursor;
};

} // namespace kel

#include "properties/cxx/MutableContainer.cxx"
