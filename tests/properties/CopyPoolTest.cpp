// The value stores' pool of copies: destroying everything at once reaches exactly the objects
// still held (not the released ones, each once), in ascending address order, whatever the
// order of the releases and however many chunks the pool grew.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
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
    std::vector<Witness *> objects;
    for (int k = 0; k < c.made; ++k)
      objects.push_back(pool.make(Witness(k)));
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

} // namespace
