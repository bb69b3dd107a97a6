// The value stores' pool of copies: destroying everything at once reaches exactly the objects
// still held (not the released ones, each once), in ascending address order, whatever the
// order of the releases and however many chunks the pool grew; a pool large enough to be
// destroyed by a team of threads still destroys each held object exactly once; releasing many
// at once destroys just those, in address order, and hands their slots out again in that order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "properties/CopyPool.h"

namespace {

// Records its own address when destroyed.
struct Witness {
  static std::vector<const Witness *> destroyed;
  int id;
  explicit Witness(int i) : id(i) {}
  ~Witness() { destroyed.push_back(this); }
};
std::vector<const Witness *> Witness::destroyed;

// `count` witnesses made in `pool`, numbered in making order.
std::vector<Witness *> makeWitnesses(kel::CopyPool<Witness> &pool, int count) {
  std::vector<Witness *> objects;
  for (int k = 0; k < count; ++k)
    objects.push_back(pool.make(Witness(k)));
  return objects;
}

struct ReleaseCase {
  const char *name;
  int made;
  // Which of the made objects (by making rank) are released before everything goes.
  std::function<bool(int)> released;
  // Objects made after the releases, which take the released slots first.
  int madeAfter;
};

TEST(CopyPool, DestroyAllReachesEveryHeldObjectOnceInAddressOrder) {
  const ReleaseCase cases[] = {
      {"empty pool", 0, [](int) { return false; }, 0},
      {"one object", 1, [](int) { return false; }, 0},
      {"several chunks, none released", 1000, [](int) { return false; }, 0},
      {"every third released", 1000, [](int k) { return k % 3 == 0; }, 0},
      {"all released", 300, [](int) { return true; }, 0},
      {"released in a scattered order, some slots taken again", 500,
       [](int k) { return (k * 37) % 11 < 4; }, 60},
      {"the newest chunk partly handed out", 20, [](int k) { return k == 19 || k == 3; }, 0},
  };
  for (const ReleaseCase &c : cases) {
    SCOPED_TRACE(c.name);
    kel::CopyPool<Witness> pool;
    const std::vector<Witness *> objects = makeWitnesses(pool, c.made);
    std::set<const Witness *> held(objects.begin(), objects.end());
    // Released in a shuffled order, so the free list is not in address order.
    std::vector<int> order;
    for (int k = 0; k < c.made; ++k)
      if (c.released(k))
        order.push_back(k);
    std::reverse(order.begin() + static_cast<long>(order.size() / 2), order.end());
    std::rotate(order.begin(), order.begin() + static_cast<long>(order.size() / 3), order.end());
    for (int k : order) {
      held.erase(objects[k]);
      pool.release(objects[k]);
    }
    for (int k = 0; k < c.madeAfter; ++k)
      held.insert(pool.make(Witness(c.made + k)));

    Witness::destroyed.clear();
    std::vector<const Witness *> touched;
    pool.destroyAll([&](const Witness &w) {
      // Only held objects are announced, while they still live.
      EXPECT_EQ(held.count(&w), 1u);
      EXPECT_EQ(std::count(Witness::destroyed.begin(), Witness::destroyed.end(), &w), 0);
      touched.push_back(&w);
      return static_cast<const void *>(&w);
    });
    const std::vector<const Witness *> expected(held.begin(), held.end()); // ascending
    EXPECT_EQ(Witness::destroyed, expected);
    EXPECT_TRUE(std::is_sorted(touched.begin(), touched.end(), std::less<const Witness *>()));

    // The pool is empty and usable again.
    Witness::destroyed.clear();
    Witness *again = pool.make(Witness(-1));
    EXPECT_EQ(again->id, -1);
    pool.release(again);
    EXPECT_EQ(Witness::destroyed.size(), 2u); // the temporary and the released copy
  }
}

struct ReleaseManyCase {
  const char *name;
  int made;
  // Which of the made objects (by making rank) are released together.
  std::function<bool(int)> released;
  // Objects released one by one before, so that the pool has a free list.
  int releasedBefore;
  // Whether the released go in ascending address order (enough of them to be sorted).
  bool sorted;
};

TEST(CopyPool, ReleaseManyDestroysExactlyTheGivenObjectsAndHandsTheirSlotsOutInAddressOrder) {
  const ReleaseManyCase cases[] = {
      {"a few, in the given order", 30, [](int k) { return k % 2 == 0; }, 0, false},
      {"every third of many chunks", 3000, [](int k) { return k % 3 == 0; }, 0, true},
      {"all of them", 2000, [](int) { return true; }, 0, true},
      {"a scattered half, with a free list before", 2500, [](int k) { return (k * 37) % 11 < 5; },
       40, true},
      {"the last chunk's first and some of the first chunk's", 1200,
       [](int k) { return k < 5 || (k >= 1016 && k < 1100); }, 0, true},
  };
  for (const ReleaseManyCase &c : cases) {
    SCOPED_TRACE(c.name);
    kel::CopyPool<Witness> pool;
    const std::vector<Witness *> objects = makeWitnesses(pool, c.made);
    std::set<const Witness *> held(objects.begin(), objects.end());
    // Some released one at a time first: their slots stay free through releaseMany.
    for (int k = 0; k < c.releasedBefore; ++k) {
      Witness *w = objects[static_cast<std::size_t>(c.made - 1 - 2 * k)];
      held.erase(w);
      pool.release(w);
    }
    // The batch in a shuffled order, as the indices of a store give it.
    std::vector<Witness *> batch;
    for (int k = 0; k < c.made; ++k)
      if (c.released(k) && held.count(objects[k]) == 1)
        batch.push_back(objects[k]);
    std::reverse(batch.begin() + static_cast<long>(batch.size() / 2), batch.end());
    std::rotate(batch.begin(), batch.begin() + static_cast<long>(batch.size() / 3), batch.end());
    const std::set<const Witness *> given(batch.begin(), batch.end());
    for (const Witness *w : batch)
      held.erase(w);

    Witness::destroyed.clear();
    std::vector<const Witness *> touched;
    pool.releaseMany(batch.data(), batch.size(), [&](const Witness &w) {
      EXPECT_EQ(given.count(&w), 1u);
      touched.push_back(&w);
      return static_cast<const void *>(&w);
    });
    EXPECT_EQ(std::set<const Witness *>(Witness::destroyed.begin(), Witness::destroyed.end()),
              given);
    EXPECT_EQ(Witness::destroyed.size(), given.size());
    if (c.sorted) {
      EXPECT_TRUE(std::is_sorted(Witness::destroyed.begin(), Witness::destroyed.end(),
                                 std::less<const Witness *>()));
      EXPECT_FALSE(touched.empty());
      // The next objects made take the released slots lowest first.
      std::vector<const Witness *> remade;
      for (std::size_t k = 0; k < given.size(); ++k)
        remade.push_back(pool.make(Witness(-1)));
      EXPECT_EQ(remade, std::vector<const Witness *>(given.begin(), given.end()));
      held.insert(remade.begin(), remade.end());
    }

    // The rest are still held, each once.
    Witness::destroyed.clear();
    pool.destroyAll([](const Witness &w) { return static_cast<const void *>(&w); });
    EXPECT_EQ(Witness::destroyed, std::vector<const Witness *>(held.begin(), held.end()));
  }
}

// Owns a heap block, made by whichever thread made it, and counts its own destruction.
struct BlockOwner {
  static std::vector<std::atomic<int>> *destructions;
  std::unique_ptr<int> block;
  explicit BlockOwner(std::unique_ptr<int> b) : block(std::move(b)) {}
  BlockOwner(BlockOwner &&) = default;
  ~BlockOwner() {
    if (block)
      ++(*destructions)[static_cast<std::size_t>(*block)];
  }
};
std::vector<std::atomic<int>> *BlockOwner::destructions = nullptr;

struct LargePoolCase {
  const char *name;
  int objects;
  // How many threads make the blocks (so that they come from that many allocator arenas).
  int blockMakers;
  // Which objects are released before everything goes (slots the team's runs must skip).
  std::function<bool(std::size_t)> released;
  // How many neighbouring objects' blocks each maker makes in turn.
  int stretch;
};

TEST(CopyPool, DestroyAllOfALargePoolDestroysEachHeldObjectOnce) {
  const auto none = [](std::size_t) { return false; };
  const LargePoolCase cases[] = {
      {"blocks from several threads", 300000, 4, none, 1},
      {"stretches of blocks from several threads", 300000, 4, none, 37},
      {"long stretches of blocks from several threads", 300000, 3, none, 1000},
      {"blocks from the calling thread", 200000, 1, none, 1},
      {"slots released and taken again", 200000, 4, [](std::size_t k) { return k % 7 == 0; }, 1},
      {"every other slot released", 200000, 4, [](std::size_t k) { return k % 2 == 1; }, 37},
      {"the middle third released", 300000, 3,
       [](std::size_t k) { return k >= 100000 && k < 200000; }, 1000},
  };
  for (const LargePoolCase &c : cases) {
    SCOPED_TRACE(c.name);
    const auto count = static_cast<std::size_t>(c.objects);
    std::vector<std::unique_ptr<int>> blocks(count);
    std::vector<std::thread> makers;
    for (int m = 0; m < c.blockMakers; ++m)
      makers.emplace_back([&blocks, &c, m] {
        for (int k = 0; k < c.objects; ++k)
          if (k / c.stretch % c.blockMakers == m)
            blocks[static_cast<std::size_t>(k)] = std::make_unique<int>(k);
      });
    for (std::thread &t : makers)
      t.join();
    // One more than the objects, for the object that takes a released slot again.
    std::vector<std::atomic<int>> destructions(count + 1);
    BlockOwner::destructions = &destructions;

    kel::CopyPool<BlockOwner> pool;
    std::vector<BlockOwner *> objects;
    for (std::size_t k = 0; k < count; ++k)
      objects.push_back(pool.make(BlockOwner(std::move(blocks[k]))));
    std::vector<bool> released(count, false);
    bool anyReleased = false;
    for (std::size_t k = 0; k < count; ++k)
      if (c.released(k)) {
        pool.release(objects[k]);
        released[k] = true;
        anyReleased = true;
      }
    // One released slot taken again by an object of its own.
    if (anyReleased)
      pool.make(BlockOwner(std::make_unique<int>(c.objects)));
    for (std::size_t k = 0; k < count; ++k)
      ASSERT_EQ(destructions[k].load(), released[k] ? 1 : 0) << "object " << k;

    pool.destroyAll([](const BlockOwner &o) { return static_cast<const void *>(o.block.get()); });
    for (std::size_t k = 0; k < count; ++k)
      ASSERT_EQ(destructions[k].load(), 1) << "object " << k;
    EXPECT_EQ(destructions[count].load(), anyReleased ? 1 : 0);
    BlockOwner::destructions = nullptr;
  }
}

// A batch large enough for a team: each given object is destroyed once, no other one, and the
// pool then destroys the rest once each.
TEST(CopyPool, ReleaseManyOfALargeBatchDestroysEachGivenObjectOnce) {
  constexpr std::size_t count = 200000;
  constexpr int makers = 4, stretch = 37;
  std::vector<std::unique_ptr<int>> blocks(count);
  std::vector<std::thread> threads;
  for (int m = 0; m < makers; ++m)
    threads.emplace_back([&blocks, m] {
      for (std::size_t k = 0; k < count; ++k)
        if (static_cast<int>(k / stretch % makers) == m)
          blocks[k] = std::make_unique<int>(static_cast<int>(k));
    });
  for (std::thread &t : threads)
    t.join();
  std::vector<std::atomic<int>> destructions(count);
  BlockOwner::destructions = &destructions;

  kel::CopyPool<BlockOwner> pool;
  std::vector<BlockOwner *> objects;
  for (std::size_t k = 0; k < count; ++k)
    objects.push_back(pool.make(BlockOwner(std::move(blocks[k]))));
  // A scattered two thirds, as a store's indices give them when they do not follow the makes.
  std::vector<BlockOwner *> batch;
  std::vector<bool> given(count, false);
  for (std::size_t k = 0; k < count; ++k)
    if ((k * 7919) % 3 != 0) {
      batch.push_back(objects[k]);
      given[k] = true;
    }
  std::shuffle(batch.begin(), batch.end(), std::mt19937(5));
  pool.releaseMany(batch.data(), batch.size(),
                   [](const BlockOwner &o) { return static_cast<const void *>(o.block.get()); });
  for (std::size_t k = 0; k < count; ++k)
    ASSERT_EQ(destructions[k].load(), given[k] ? 1 : 0) << "object " << k;

  pool.destroyAll([](const BlockOwner &o) { return static_cast<const void *>(o.block.get()); });
  for (std::size_t k = 0; k < count; ++k)
    ASSERT_EQ(destructions[k].load(), 1) << "object " << k;
  BlockOwner::destructions = nullptr;
}

} // namespace
