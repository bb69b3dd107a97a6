// Host vectors: the tolerant equality and order of Coord, Size, arithmetic and text output.
#include "host/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace kel;

TEST(Coord, ToleranceIsTheFloatRootOfFloatEpsilon) {
  EXPECT_DOUBLE_EQ(Coord::tolerance(), 0.0003452669770922512);
}

TEST(Coord, EqualityAllowsTheToleranceInEachComponent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Coord a, b;
    bool equal;
  };
  const Case cases[] = {
      {Coord(1, 2, 3), Coord(1, 2, 3), true},
      {Coord(1, 2, 3), Coord(1.0003f, 2, 3), true},
      {Coord(1, 2, 3), Coord(1, 2, 3.0004f), false},
      {Coord(0, 0, 0), Coord(0, -0.0001f, 0.0001f), true},
      {Coord(nan, 0, 0), Coord(5, 0, 0), true}, // no number: no difference
      {Coord(inf, 0, 0), Coord(inf, 0, 0), true},
      {Coord(inf, 0, 0), Coord(1e30f, 0, 0), false},
      {Coord(-inf, 0, 0), Coord(inf, 0, 0), false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(c.b == c.a, c.equal) << c.b << " vs " << c.a;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.a << " vs " << c.b;
  }
}

TEST(Coord, OrderIsDecidedByTheFirstComponentThatDiffers) {
  EXPECT_TRUE(Coord(1, 5, 9) < Coord(2, 0, 0));
  EXPECT_FALSE(Coord(2, 0, 0) < Coord(1, 5, 9));
  // x within the tolerance: y decides.
  EXPECT_TRUE(Coord(1.0002f, 3, 0) < Coord(1, 5, 0));
  EXPECT_FALSE(Coord(1, 5, 0) < Coord(1.0002f, 3, 0));
  EXPECT_TRUE(Coord(1, 5, 0) > Coord(1.0002f, 3, 0));
  // Equal within the tolerance: neither is less.
  EXPECT_FALSE(Coord(1, 1, 1) < Coord(1.0001f, 1, 1));
  EXPECT_FALSE(Coord(1.0001f, 1, 1) < Coord(1, 1, 1));
}

TEST(Vector, ArithmeticAndAccess) {
  Coord a(1, 2, 3);
  const Coord b(0.5f, -1, 2);
  EXPECT_EQ(a + b, Coord(1.5f, 1, 5));
  EXPECT_EQ(a - b, Coord(0.5f, 3, 1));
  EXPECT_EQ(a * 2.0f, Coord(2, 4, 6));
  a.setZ(-7);
  EXPECT_EQ(a.z(), -7.0f);
  EXPECT_EQ(Coord().x(), 0.0f);
  EXPECT_EQ(Coord(4.0f), Coord(4, 4, 4));
  const Size s(10, 20, 1);
  EXPECT_EQ(s.width(), 10.0f);
  EXPECT_EQ(s.height(), 20.0f);
  EXPECT_EQ(s.depth(), 1.0f);
}

TEST(Vector, WritesComponentsInParentheses) {
  std::ostringstream out;
  out << Coord(1.5f, -2, 0) << ' ' << Vector<int, 2>(3, 4);
  EXPECT_EQ(out.str(), "(1.5,-2,0) (3,4)");
}
