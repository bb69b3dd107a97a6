// The per-thread iterator pool: slot order inside a chunk, reuse of released slots, new chunks,
// failures on the way in, per-thread lists under OpenMP and release of the chunks.
#include "properties/memorypool.h"

#include "host/ThreadManager.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstddef>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

// Under AddressSanitizer a chunk request that malloc cannot serve must come back as null, not
// end the process; a plain build never calls this.
extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1";
}

using kel::MemoryPool;
using kel::ThreadManager;

namespace {

// A pooled class of its own for each test (K), so that every test starts from an empty pool.
template <int K> struct Probe : MemoryPool<Probe<K>> {
  explicit Probe(bool fail = false) {
    if (fail)
      throw std::runtime_error("constructor failed");
  }
  double payload[3] = {};
};

template <int K> typename MemoryPool<Probe<K>>::MemoryChunkManager &managerOf() {
  return kel::touchMemoryPool<Probe<K>>();
}

// Address of slot `slot` of chunk `chunk` of thread t.
template <int K> const void *slotAddress(unsigned int t, std::size_t chunk, std::size_t slot) {
  return static_cast<const unsigned char *>(managerOf<K>().chunk(t, chunk)) +
         slot * sizeof(Probe<K>);
}

// Too big for any malloc to serve 20 of them.
struct Huge : MemoryPool<Huge> {
  unsigned char bytes[std::size_t(1) << 55];
};

TEST(MemoryPool, HandsOutSlot19FirstThenDownToSlot0ThenTakesASecondChunk) {
  const unsigned int t = ThreadManager::getThreadNumber();
  std::vector<Probe<1> *> objects;
  objects.push_back(new Probe<1>());
  ASSERT_EQ(managerOf<1>().chunkCount(t), 1u);
  EXPECT_EQ(objects[0], slotAddress<1>(t, 0, 19));
  EXPECT_EQ(managerOf<1>().freeListSize(t), 19u);
  for (int slot = 18; slot >= 0; --slot) {
    objects.push_back(new Probe<1>());
    EXPECT_EQ(objects.back(), slotAddress<1>(t, 0, slot)) << "slot " << slot;
  }
  EXPECT_EQ(managerOf<1>().chunkCount(t), 1u);
  EXPECT_EQ(managerOf<1>().freeListSize(t), 0u);

  objects.push_back(new Probe<1>()); // the 21st request
  ASSERT_EQ(managerOf<1>().chunkCount(t), 2u);
  EXPECT_EQ(objects.back(), slotAddress<1>(t, 1, 19));

  for (Probe<1> *p : objects)
    delete p;
  EXPECT_EQ(managerOf<1>().freeListSize(t), 40u);
  EXPECT_EQ(managerOf<1>().chunkCount(t), 2u);
}

TEST(MemoryPool, ReleasedSlotIsTheNextOneTheSameThreadGets) {
  auto *first = new Probe<2>();
  auto *second = new Probe<2>();
  void *firstSlot = first;
  delete first;
  auto *third = new Probe<2>();
  EXPECT_EQ(static_cast<void *>(third), firstSlot);
  delete second;
  delete third;
}

TEST(MemoryPool, ThrowingConstructorGivesItsSlotBack) {
  const unsigned int t = ThreadManager::getThreadNumber();
  delete new Probe<3>(); // the pool now has a chunk
  const std::size_t freeBefore = managerOf<3>().freeListSize(t);
  EXPECT_THROW(new Probe<3>(true), std::runtime_error);
  EXPECT_EQ(managerOf<3>().freeListSize(t), freeBefore);
  EXPECT_EQ(managerOf<3>().chunkCount(t), 1u);
}

TEST(MemoryPool, FailedChunkAllocationIsBadAllocAndRecordsNothing) {
  const unsigned int t = ThreadManager::getThreadNumber();
  auto &manager = kel::touchMemoryPool<Huge>();
  EXPECT_THROW(manager.getObject(), std::bad_alloc);
  EXPECT_EQ(manager.chunkCount(t), 0u);
  EXPECT_EQ(manager.freeListSize(t), 0u);
}

TEST(MemoryPool, EveryOpenMPThreadUsesItsOwnLists) {
  const int threads = 4;
  std::vector<unsigned int> numbers(threads, ThreadManager::MAX_THREADS);
  std::vector<const void *> objects(threads, nullptr);
  int teamSize = 0;
#pragma omp parallel num_threads(threads)
  {
    const int i = omp_get_thread_num();
#pragma omp single
    teamSize = omp_get_num_threads();
    numbers[i] = ThreadManager::getThreadNumber();
    auto *p = new Probe<4>();
    objects[i] = p;
#pragma omp barrier
    delete p;
  }
  ASSERT_GE(teamSize, 1);
  const std::set<unsigned int> distinct(numbers.begin(), numbers.begin() + teamSize);
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(teamSize));
  for (int i = 0; i < teamSize; ++i) {
    const unsigned int t = numbers[i];
    ASSERT_LT(t, ThreadManager::MAX_THREADS);
    EXPECT_EQ(managerOf<4>().chunkCount(t), 1u) << "thread number " << t;
    EXPECT_EQ(objects[i], slotAddress<4>(t, 0, 19)) << "thread number " << t;
    EXPECT_EQ(managerOf<4>().freeListSize(t), 20u) << "thread number " << t;
  }
}

TEST(MemoryPool, SlotReleasedByAnotherThreadJoinsThatThreadsList) {
  const unsigned int mainNumber = ThreadManager::getThreadNumber();
  auto *p = new Probe<5>();
  unsigned int otherNumber = mainNumber;
#pragma omp parallel num_threads(2)
  {
    if (omp_get_thread_num() == 1) {
      otherNumber = ThreadManager::getThreadNumber();
      delete p;
    }
  }
  if (otherNumber == mainNumber) {
    delete p;
    GTEST_SKIP() << "OpenMP gave no second thread";
  }
  EXPECT_EQ(managerOf<5>().freeListSize(otherNumber), 1u);
  EXPECT_EQ(managerOf<5>().chunkCount(otherNumber), 0u);
  EXPECT_EQ(managerOf<5>().chunkCount(mainNumber), 1u);
}

TEST(MemoryPool, DestroyedManagerFreesItsChunks) {
  if (!sunburst_test::underAddressSanitizer())
    GTEST_SKIP() << "needs the leak checker of an AddressSanitizer build";
  {
    MemoryPool<Probe<6>>::MemoryChunkManager manager;
    for (int i = 0; i < 45; ++i)
      manager.getObject(); // three chunks
    EXPECT_EQ(manager.chunkCount(ThreadManager::getThreadNumber()), 3u);
  }
  EXPECT_EQ(sunburst_test::leakCheckNow(), 0);
}

} // namespace
