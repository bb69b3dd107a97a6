// Data sets: exact keys, typed reads, replacement, removal and copies.
#include "host/DataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace kel;
using ::testing::ElementsAre;

TEST(DataSet, KeysMatchByteForByte) {
  DataSet d;
  d.set("Leaf size", 1.5);
  double v = -1;
  // Near misses in case, trailing space and length: a lookup that trimmed, folded case or matched
  // prefixes would find the entry and fail here.
  for (const char *key : {"leaf size", "Leaf size ", "Leaf", ""}) {
    EXPECT_FALSE(d.get(key, v)) << '"' << key << '"';
    EXPECT_FALSE(d.exists(key)) << '"' << key << '"';
  }
  // The failed reads above must not have written to v, so a caller can preload a default and
  // ignore the result.
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(d.get("Leaf size", v));
  EXPECT_EQ(v, 1.5);
}

TEST(DataSet, AReadAsAnotherTypeFailsAndLeavesTheTarget) {
  DataSet d;
  d.set("flag", true);
  d.set("count", 3);
  int asInt = 42;
  double asDouble = 4.2;
  bool asBool = false;
  // C++ would convert bool to int and int to double implicitly; get must compare the stored type
  // exactly instead.
  EXPECT_FALSE(d.get("flag", asInt));
  EXPECT_FALSE(d.get("count", asDouble));
  EXPECT_EQ(asInt, 42);
  EXPECT_EQ(asDouble, 4.2);
  EXPECT_TRUE(d.get("flag", asBool));
  EXPECT_TRUE(asBool);
  EXPECT_EQ(*d.typeOf("count"), typeid(int));
  EXPECT_EQ(d.typeOf("none"), nullptr);
}

TEST(DataSet, SettingAnExistingKeyReplacesInPlaceEvenWithAnotherType) {
  DataSet d;
  d.set("a", 1);
  d.set("b", 2);
  d.set("a", std::string("text"));
  // "a" keeps its first place although its value went from int to string; removing and appending
  // it would give "b", "a".
  EXPECT_THAT(d.keys(), ElementsAre("a", "b"));
  std::string s;
  int i = 0;
  EXPECT_TRUE(d.get("a", s));
  EXPECT_EQ(s, "text");
  EXPECT_FALSE(d.get("a", i));
}

TEST(DataSet, RemoveTakesOnlyThatKey) {
  DataSet d;
  d.set("a", 1);
  d.set("b", 2);
  d.remove("a");
  d.remove("missing");
  EXPECT_THAT(d.keys(), ElementsAre("b"));
  EXPECT_EQ(d.size(), 1u);
}

TEST(DataSet, CopiesAreIndependent) {
  DataSet original;
  original.set("x", 1);
  original.set("name", std::string("first"));
  DataSet copy(original);
  copy.set("x", 2);
  // Starts with an entry of its own, so that an assignment which merged instead of replacing would
  // leave "old" in the keys.
  DataSet assigned;
  assigned.set("old", 0);
  assigned = original;
  // Changed only after both copies exist: storage shared with the original would show "changed" in
  // them.
  original.set("name", std::string("changed"));

  int x = 0;
  std::string name;
  EXPECT_TRUE(copy.get("x", x));
  EXPECT_EQ(x, 2);
  EXPECT_TRUE(copy.get("name", name));
  EXPECT_EQ(name, "first");
  EXPECT_THAT(assigned.keys(), ElementsAre("x", "name"));
  EXPECT_TRUE(assigned.get("name", name));
  EXPECT_EQ(name, "first");
  const DataSet &same = assigned;
  assigned = same; // self-assignment keeps everything
  EXPECT_THAT(assigned.keys(), ElementsAre("x", "name"));
}

TEST(DataSet, PointerValuesComeBackAsStored) {
  int target = 0;
  int *stored = &target;
  DataSet d;
  d.set("p", stored);
  d.set("null", static_cast<int *>(nullptr));
  int *read = nullptr;
  EXPECT_TRUE(d.get("p", read));
  EXPECT_EQ(read, &target);
  // read still holds &target here, so the null below proves that a stored null counts as found and
  // is written out.
  EXPECT_TRUE(d.get("null", read));
  EXPECT_EQ(read, nullptr);
  const int *asConst = nullptr;
  EXPECT_FALSE(d.get("p", asConst)); // another type, even if only by const
}
