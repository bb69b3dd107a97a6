// The places where a value store keeps the copies it owns: TYPE-sized slots carved from chunks
// that grow geometrically, handed out in address order and taken back through a free list (many
// at once in address order, so that they are handed out again in that order). A store of a
// million values thus makes a few dozen allocations instead of a million, keeps no allocator
// header per copy, and, when it is emptied, destroys its copies in address order (the order
// they were made in) and frees its chunks at once; a large pool destroys them on a team of
// threads, each taking the copies whose memory lies in its share of the address space.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "host/ThreadTeam.h"

namespace kel {

// Slots for objects of TYPE. Not copyable; not thread-safe (the store it serves has a single
// writer). Every object it made must be released (or the pool cleared after they were
// destroyed) before the pool goes.
template <class TYPE> class CopyPool {
public:
  CopyPool() = default;
  CopyPool(const CopyPool &) = delete;
  CopyPool &operator=(const CopyPool &) = delete;

  // A new TYPE built from `arg` in a slot of the pool. Throws std::bad_alloc when no chunk can
  // be had, or what TYPE's constructor throws; the slot is then back in the pool.
  template <class Arg> TYPE *make(Arg &&arg) {
    Slot *slot = take();
    try {
      return ::new (static_cast<void *>(slot->bytes)) TYPE(std::forward<Arg>(arg));
    } catch (...) {
      give(slot);
      throw;
    }
  }
  // Destroys an object that make() returned and takes its slot back.
  void release(TYPE *object) noexcept {
    object->~TYPE();
    give(reinterpret_cast<Slot *>(object));
  }
  // Destroys objects[0, count), each made here and not released, and takes their slots back, as
  // count calls of release() would; objects is left reordered. The objects go in ascending
  // address order, the memory that touches(object) names fetched a few objects ahead, and the
  // slots go back so that the next ones made take them in that order: objects released in the
  // order of their indices lie all over the pool when the indices do not follow the order they
  // were made in, and destroying them, or refilling their slots, then cost a cache miss each.
  // TEAM_MIN_OBJECTS objects or more are destroyed on a team of threads, as destroyAll's are.
  // Falls back to releasing them in the given order when no table can be had.
  template <class Touches>
  void releaseMany(TYPE **objects, std::size_t count, Touches &&touches) noexcept {
    if (count < RELEASE_SORT_FROM || !sortByAddress(objects, count)) {
      for (std::size_t k = 0; k < count; ++k)
        release(objects[k]);
      return;
    }
    if (!destroyManyOnTeam(objects, count, touches))
      destroyRun(Run<TYPE **>{objects, objects + count, 0}, touches);
    // Given back last first: the free list then hands them out lowest first.
    for (std::size_t k = count; k-- > 0;)
      give(reinterpret_cast<Slot *>(objects[k]));
  }
  // Frees every chunk. Precondition: every object made here has been released or destroyed.
  void clear() noexcept {
    chunks_.clear();
    free_ = nullptr;
    next_ = end_ = nullptr;
    chunkSlots_ = FIRST_CHUNK;
  }
  // Destroys every object made here and not released, then frees every chunk. touches(object)
  // names memory that destroying the object reaches (the block it owns, say). A pool of
  // TEAM_MIN_OBJECTS objects or more destroys them on a team of threads (see destroyOnTeam);
  // a smaller one, one with slots taken back, or one for which no team or no tables can be had,
  // destroys them on the calling thread in ascending address order, fetching that memory a few
  // objects ahead.
  template <class Touches> void destroyAll(Touches &&touches) noexcept {
    const Slot *newest = chunks_.empty() ? nullptr : chunks_.back().slots.get();
    std::sort(chunks_.begin(), chunks_.end(), [](const Chunk &a, const Chunk &b) {
      return std::less<const Slot *>()(a.slots.get(), b.slots.get());
    });
    free_ = sortedByAddress(free_);
    if (!destroyOnTeam(touches, newest))
      destroyInOrder(touches, newest);
    clear();
  }

private:
  static constexpr std::size_t FIRST_CHUNK = 8;
  static constexpr std::size_t LARGEST_CHUNK = 65536;
  // How many objects ahead destroyInOrder fetches what the destruction will reach.
  static constexpr std::size_t FETCH_AHEAD = 8;
  // Pools of fewer objects are destroyed by the calling thread alone; larger ones get a thread
  // for every TEAM_GRAIN objects, up to teamFor's limit and MAX_TEAM.
  static constexpr std::size_t TEAM_MIN_OBJECTS = 32768;
  static constexpr std::size_t TEAM_GRAIN = 16384;
  static constexpr unsigned int MAX_TEAM = 64;
  // releaseMany sorts the objects by address from this many on; fewer go in the given order.
  static constexpr std::size_t RELEASE_SORT_FROM = 64;
  // Team destructions tell at most this many address regions apart.
  static constexpr std::size_t MAX_REGIONS = 4096;
  // The address space is shared out among a destroying team in regions of 2^REGION_BITS bytes
  // (64 MiB, the size and alignment of the heaps that an allocator's per-thread arenas take).
  static constexpr unsigned int REGION_BITS = 26;
  // A team destruction reads the region of every RUN_SAMPLE-th object (see cutIntoRuns).
  static constexpr std::size_t RUN_SAMPLE = 32;

  union Slot {
    Slot *nextFree;
    alignas(TYPE) unsigned char bytes[sizeof(TYPE)];
  };
  struct Chunk {
    std::unique_ptr<Slot[]> slots;
    std::size_t size;
  };

  // Walks the slots that hold objects, in address order. Precondition: chunks sorted by
  // address and the free list sorted by address.
  class LiveWalk {
  public:
    LiveWalk(const CopyPool &pool, const Slot *newest)
        : pool_(pool), newest_(newest), free_(pool.free_) {
      enterChunk(0);
      skipFree();
    }
    bool live() const { return slot_ != nullptr; }
    TYPE *object() const { return reinterpret_cast<TYPE *>(slot_->bytes); }
    void advance() {
      ++slot_;
      skipFree();
    }

  private:
    // The first slot of chunk k, or the end of the walk.
    void enterChunk(std::size_t k) {
      chunk_ = k;
      if (k == pool_.chunks_.size()) {
        slot_ = nullptr;
        return;
      }
      Slot *first = pool_.chunks_[k].slots.get();
      slot_ = first;
      // The newest chunk has handed out its slots up to next_ only.
      last_ = first == newest_ ? pool_.next_ : first + pool_.chunks_[k].size;
    }
    void skipFree() {
      while (slot_ != nullptr) {
        if (slot_ == last_) {
          enterChunk(chunk_ + 1);
        } else if (slot_ == free_) {
          free_ = free_->nextFree;
          ++slot_;
        } else {
          return;
        }
      }
    }

    const CopyPool &pool_;
    const Slot *newest_;
    const Slot *free_; // the next free slot at or after the cursor
    std::size_t chunk_ = 0;
    Slot *slot_ = nullptr;
    Slot *last_ = nullptr;
  };

  // The number of objects made here and not released.
  std::size_t liveCount() const noexcept {
    std::size_t slots = 0;
    for (const Chunk &chunk : chunks_)
      slots += chunk.size;
    if (next_ != nullptr)
      slots -= static_cast<std::size_t>(end_ - next_);
    for (const Slot *s = free_; s != nullptr; s = s->nextFree)
      --slots;
    return slots;
  }

  // Destroys every live object in ascending address order. Precondition: chunks and free list
  // sorted by address; newest is the chunk that was the newest before the sort.
  template <class Touches> void destroyInOrder(Touches &touches, const Slot *newest) noexcept {
    LiveWalk scout(*this, newest);
    for (std::size_t k = 0; k < FETCH_AHEAD && scout.live(); ++k)
      scout.advance();
    for (LiveWalk walk(*this, newest); walk.live(); walk.advance()) {
      if (scout.live()) {
        __builtin_prefetch(touches(*scout.object()), 1);
        scout.advance();
      }
      walk.object()->~TYPE();
    }
  }

  // Neighbouring objects, [first, last), of one chunk or of an array of objects sorted by
  // address, whose touched memory lies in one region.
  template <class Cursor> struct Run {
    Cursor first;
    Cursor last;
    std::size_t region; // index into the regions of a team destruction
  };

  // One address region of a team destruction: how many objects it holds, who destroys them.
  struct RegionShare {
    std::uintptr_t region;
    std::size_t objects;
    unsigned int member;
  };

  // Destroys every live object on a team of threads and returns true; returns false, having
  // destroyed nothing, when the pool is small, when one thread would do, or when the tables
  // cannot be had. The objects are cut into runs of neighbours whose touched memory lies in one
  // address region (slots taken back end a run), and each member takes the runs of whole
  // regions (the largest regions first, each to the member with the fewest objects so far):
  // what an allocator's arena handed out to one thread lies in regions of its own, so the
  // members mostly give memory back to different arenas instead of contending for the same ones.
  // Preconditions as for destroyInOrder.
  template <class Touches> bool destroyOnTeam(Touches &touches, const Slot *newest) noexcept {
    const std::size_t live = liveCount();
    const unsigned int wanted = live < TEAM_MIN_OBJECTS ? 1 : teamFor(live, TEAM_GRAIN);
    if (wanted < 2)
      return false;
    std::vector<RegionShare> regions;
    std::vector<Run<Slot *>> runs;
    try {
      if (!cutIntoRuns(touches, newest, runs, regions))
        return false;
    } catch (...) {
      return false;
    }
    return destroyRunsOnTeam(runs, regions, wanted, touches);
  }

  // Destroys objects[0, count), sorted by address, on a team of threads as destroyOnTeam does
  // and returns true; false, having destroyed nothing, when they are few, when one thread would
  // do, or when the tables cannot be had.
  template <class Touches>
  bool destroyManyOnTeam(TYPE **objects, std::size_t count, Touches &touches) noexcept {
    const unsigned int wanted = count < TEAM_MIN_OBJECTS ? 1 : teamFor(count, TEAM_GRAIN);
    if (wanted < 2)
      return false;
    std::vector<RegionShare> regions;
    std::vector<Run<TYPE **>> runs;
    try {
      if (!cutStretchIntoRuns(objects, objects + count, regionReader(touches), runs, regions))
        return false;
    } catch (...) {
      return false;
    }
    return destroyRunsOnTeam(runs, regions, wanted, touches);
  }

  // Destroys the objects of `runs` on a team of at most `wanted` threads, each taking the runs
  // of whole regions; false, having destroyed nothing, when the tables cannot be had.
  template <class Cursor, class Touches>
  static bool destroyRunsOnTeam(const std::vector<Run<Cursor>> &runs,
                                std::vector<RegionShare> &regions, unsigned int wanted,
                                Touches &touches) noexcept {
    std::function<void(std::size_t, std::size_t)> destroyShare;
    unsigned int team = 1;
    try {
      team = shareRegions(regions, wanted);
      destroyShare = [&runs, &regions, &touches](std::size_t member, std::size_t) {
        for (const Run<Cursor> &run : runs)
          if (regions[run.region].member == member)
            destroyRun(run, touches);
      };
    } catch (...) {
      return false;
    }
    // Each member is one chunk of the loop; destroyShare throws nothing, so neither does it.
    forEachChunk(team, 1, team, destroyShare);
    return true;
  }

  // The object at a cursor: a slot of a chunk, or an entry of an array of objects.
  static TYPE *objectAt(Slot *slot) { return reinterpret_cast<TYPE *>(slot->bytes); }
  static TYPE *objectAt(TYPE **entry) { return *entry; }

  // The region of the memory that destroying the object at a cursor reaches.
  template <class Touches> static auto regionReader(Touches &touches) {
    return [&touches](auto cursor) {
      return reinterpret_cast<std::uintptr_t>(touches(*objectAt(cursor))) >> REGION_BITS;
    };
  }

  // Cuts the live objects into runs and lists their regions with their counts. Returns false
  // when there are more than MAX_REGIONS regions. Precondition: chunks and free list sorted by
  // address. Throws std::bad_alloc.
  // Neighbours mostly lie in one region for long stretches (the objects an arena's thread made
  // one after another), so the walk reads every RUN_SAMPLE-th object's region and, where two
  // samples differ, finds the change between them by halving: a few percent of the objects are
  // read instead of all. A stretch that leaves a region and comes back between two samples is
  // then counted in the region it starts in. That only changes who destroys its objects, never
  // whether: the runs always cover every live object once.
  template <class Touches>
  bool cutIntoRuns(Touches &touches, const Slot *newest, std::vector<Run<Slot *>> &runs,
                   std::vector<RegionShare> &regions) {
    const auto regionOf = regionReader(touches);
    Slot *free = free_; // the next slot taken back at or after the walk
    for (const Chunk &chunk : chunks_) {
      Slot *const chunkFirst = chunk.slots.get();
      Slot *const chunkEnd = chunkFirst == newest ? next_ : chunkFirst + chunk.size;
      // The chunk's stretches of live objects, between the slots taken back.
      for (Slot *first = chunkFirst; first != chunkEnd;) {
        while (first != chunkEnd && first == free) {
          free = free->nextFree;
          ++first;
        }
        if (first == chunkEnd)
          break;
        Slot *end = chunkEnd;
        if (free != nullptr && std::less<const Slot *>()(free, chunkEnd))
          end = free;
        if (!cutStretchIntoRuns(first, end, regionOf, runs, regions))
          return false;
        first = end;
      }
    }
    return true;
  }

  // Cuts the live objects [first, end), first != end, into runs (see cutIntoRuns).
  template <class Cursor, class RegionOf>
  static bool cutStretchIntoRuns(Cursor first, Cursor end, const RegionOf &regionOf,
                                 std::vector<Run<Cursor>> &runs,
                                 std::vector<RegionShare> &regions) {
    Cursor runFirst = first;
    std::uintptr_t runRegion = regionOf(first);
    Cursor same = first; // the last object known to lie in runRegion
    while (end - same > 1) {
      Cursor probe =
          end - same > static_cast<std::ptrdiff_t>(RUN_SAMPLE) ? same + RUN_SAMPLE : end - 1;
      const std::uintptr_t probed = regionOf(probe);
      if (probed == runRegion) {
        same = probe;
        continue;
      }
      // The first object after `same` outside runRegion lies in (same, probe].
      while (probe - same > 1) {
        Cursor middle = same + (probe - same) / 2;
        if (regionOf(middle) == runRegion)
          same = middle;
        else
          probe = middle;
      }
      if (!addRun(runFirst, probe, runRegion, runs, regions))
        return false;
      runFirst = probe;
      runRegion = regionOf(probe);
      same = probe;
    }
    return addRun(runFirst, end, runRegion, runs, regions);
  }

  // Notes the run [first, last) in `region`, listing the region when it is new. Returns false
  // when it would be region MAX_REGIONS + 1. Throws std::bad_alloc.
  template <class Cursor>
  static bool addRun(Cursor first, Cursor last, std::uintptr_t region,
                     std::vector<Run<Cursor>> &runs, std::vector<RegionShare> &regions) {
    std::size_t index = 0;
    while (index < regions.size() && regions[index].region != region)
      ++index;
    if (index == regions.size()) {
      if (regions.size() == MAX_REGIONS)
        return false;
      regions.push_back(RegionShare{region, 0, 0});
    }
    regions[index].objects += static_cast<std::size_t>(last - first);
    runs.push_back(Run<Cursor>{first, last, index});
    return true;
  }

  // Destroys the objects of one run in address order, fetching their memory a few ahead.
  template <class Cursor, class Touches>
  static void destroyRun(const Run<Cursor> &run, Touches &touches) noexcept {
    for (Cursor c = run.first; c != run.last; ++c) {
      if (run.last - c > static_cast<std::ptrdiff_t>(FETCH_AHEAD))
        __builtin_prefetch(touches(*objectAt(c + FETCH_AHEAD)), 1);
      objectAt(c)->~TYPE();
    }
  }

  // Gives each region a member of a team of at most `wanted` threads (no more than there are
  // regions): the largest regions first, each to the member holding the fewest objects so far.
  // Returns the team's size. Throws std::bad_alloc.
  static unsigned int shareRegions(std::vector<RegionShare> &regions, unsigned int wanted) {
    const unsigned int team =
        static_cast<unsigned int>(std::min<std::size_t>({wanted, regions.size(), MAX_TEAM}));
    std::vector<RegionShare *> largestFirst;
    largestFirst.reserve(regions.size());
    for (RegionShare &r : regions)
      largestFirst.push_back(&r);
    std::sort(largestFirst.begin(), largestFirst.end(),
              [](const RegionShare *a, const RegionShare *b) { return a->objects > b->objects; });
    std::vector<std::size_t> load(team, 0);
    for (RegionShare *r : largestFirst) {
      const auto lightest = std::min_element(load.begin(), load.end());
      *lightest += r->objects;
      r->member = static_cast<unsigned int>(lightest - load.begin());
    }
    return team;
  }

  // A chunk's slots and the index of its first slot among those of every chunk by address.
  struct ChunkSpan {
    Slot *first;
    std::size_t size;
    std::size_t base;
  };

  // Sorts objects[0, count), distinct objects made here and not released, by ascending address,
  // through a mark for every slot of the pool: time linear in the pool's slots and the count,
  // without comparing the objects with one another. Returns false, objects untouched, when the
  // marks cannot be had.
  bool sortByAddress(TYPE **objects, std::size_t count) noexcept {
    std::vector<ChunkSpan> spans;
    std::unique_ptr<std::atomic<std::uint64_t>[]> marks;
    try {
      spans.reserve(chunks_.size());
      for (const Chunk &chunk : chunks_)
        spans.push_back(ChunkSpan{chunk.slots.get(), chunk.size, 0});
      std::sort(spans.begin(), spans.end(), [](const ChunkSpan &a, const ChunkSpan &b) {
        return std::less<const Slot *>()(a.first, b.first);
      });
      std::size_t slots = 0;
      for (ChunkSpan &span : spans) {
        span.base = slots;
        slots += span.size;
      }
      marks.reset(new std::atomic<std::uint64_t>[(slots + 63) / 64]());
    } catch (...) {
      return false;
    }
    // Marked on a team for a large batch: the objects are distinct, but two may share a word.
    const unsigned int team = count < TEAM_MIN_OBJECTS ? 1 : teamFor(count, TEAM_GRAIN);
    forEachChunk(count, TEAM_GRAIN, team, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const Slot *slot = reinterpret_cast<const Slot *>(objects[k]);
        // The last chunk that starts at or below the slot holds it, found without a branch on
        // the comparisons (the slots of a batch follow no order the branches could learn).
        const ChunkSpan *span = spans.data();
        for (std::size_t n = spans.size(); n > 1;) {
          const std::size_t half = n / 2;
          span = std::less<const Slot *>()(slot, span[half].first) ? span : span + half;
          n -= half;
        }
        const std::size_t index = span->base + static_cast<std::size_t>(slot - span->first);
        marks[index / 64].fetch_or(std::uint64_t(1) << (index % 64), std::memory_order_relaxed);
      }
    });
    std::size_t k = 0;
    for (const ChunkSpan &span : spans) {
      for (std::size_t i = 0; i < span.size;) {
        const std::size_t index = span.base + i;
        const std::uint64_t word =
            marks[index / 64].load(std::memory_order_relaxed) >> (index % 64);
        // The marks of this chunk left in the word (a word may hold the next chunk's first).
        const std::size_t inWord = std::min<std::size_t>(64 - index % 64, span.size - i);
        std::uint64_t mine = inWord == 64 ? word : word & ((std::uint64_t(1) << inWord) - 1);
        while (mine != 0) {
          const unsigned int bit = static_cast<unsigned int>(__builtin_ctzll(mine));
          objects[k++] = reinterpret_cast<TYPE *>(span.first[i + bit].bytes);
          mine &= mine - 1;
        }
        i += inWord;
      }
    }
    return true;
  }

  // The list starting at head, sorted by ascending address (merge sort in place).
  static Slot *sortedByAddress(Slot *head) noexcept {
    // A list already in order (the slots releaseMany gave back, say) is left as it is.
    std::size_t length = 0;
    bool ascending = true;
    for (Slot *s = head; s != nullptr; s = s->nextFree) {
      ++length;
      if (s->nextFree != nullptr && std::less<Slot *>()(s->nextFree, s))
        ascending = false;
    }
    if (ascending)
      return head;
    for (std::size_t run = 1; run < length; run *= 2) {
      Slot *rest = head;
      Slot **tail = &head;
      while (rest != nullptr) {
        Slot *left = rest;
        Slot *right = cut(left, run);
        rest = cut(right, run);
        Slot **link = tail;
        *link = merge(left, right, tail);
      }
    }
    return head;
  }
  // Cuts the list after n slots; returns what followed (null when it was shorter).
  static Slot *cut(Slot *head, std::size_t n) noexcept {
    for (std::size_t k = 1; head != nullptr && k < n; ++k)
      head = head->nextFree;
    if (head == nullptr)
      return nullptr;
    Slot *rest = head->nextFree;
    head->nextFree = nullptr;
    return rest;
  }
  // Merges two sorted lists; *tail is left pointing at the merged list's last link.
  static Slot *merge(Slot *a, Slot *b, Slot **&tail) noexcept {
    Slot *merged = nullptr;
    Slot **link = &merged;
    while (a != nullptr && b != nullptr) {
      Slot *&smaller = std::less<Slot *>()(b, a) ? b : a;
      *link = smaller;
      link = &smaller->nextFree;
      smaller = smaller->nextFree;
    }
    *link = a != nullptr ? a : b;
    while (*link != nullptr)
      link = &(*link)->nextFree;
    tail = link;
    return merged;
  }

  Slot *take() {
    if (free_ != nullptr) {
      Slot *slot = free_;
      free_ = slot->nextFree;
      return slot;
    }
    if (next_ == end_)
      grow();
    return next_++;
  }
  void give(Slot *slot) noexcept {
    slot->nextFree = free_;
    free_ = slot;
  }
  void grow() {
    chunks_.reserve(chunks_.size() + 1);
    std::unique_ptr<Slot[]> chunk(new Slot[chunkSlots_]);
    next_ = chunk.get();
    end_ = next_ + chunkSlots_;
    chunks_.push_back(Chunk{std::move(chunk), chunkSlots_});
    chunkSlots_ = std::min(2 * chunkSlots_, LARGEST_CHUNK);
  }

  std::vector<Chunk> chunks_; // the newest last, except inside destroyAll
  Slot *free_ = nullptr;      // slots taken back, last first
  Slot *next_ = nullptr;      // the newest chunk's slots not yet handed out: [next_, end_)
  Slot *end_ = nullptr;
  std::size_t chunkSlots_ = FIRST_CHUNK;
};

} // namespace kel
