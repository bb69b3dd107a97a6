// Fixed-size numeric vectors of the host: Vector<T, N, OTYPE, DTYPE>, the 3-D point Coord and
// the three-float Size. Coord compares with a tolerance so that float round-off never splits
// two points that are meant to be the same.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <iosfwd>
#include <limits>

namespace kel {

// N components of T. OTYPE is the wider type used when components are compared or combined,
// DTYPE the type the tolerance is expressed in.
// Default visibility even in modules built with hidden visibility: the value type of the
// shared iterator pools (see properties/memorypool.h) and of every point property.
template <class T, std::size_t N, class OTYPE = T, class DTYPE = T>
class [[gnu::visibility("default")]] Vector {
public:
  // The tolerance of equality and order: sqrt of the element type's epsilon, widened.
  static OTYPE tolerance() {
    return static_cast<OTYPE>(static_cast<DTYPE>(std::sqrt(std::numeric_limits<DTYPE>::epsilon())));
  }

  constexpr Vector() : v_{} {}
  // Every component set to `fill`.
  explicit Vector(T fill) {
    v_.fill(fill);
  }
  template <class... Args, class = std::enable_if_t<sizeof...(Args) == N && (N > 1)>>
  constexpr Vector(Args... args) : v_{{static_cast<T>(args)...}} {}

  T &operator[](std::size_t i) {
    return v_[i];
  }
  const T &operator[](std::size_t i) const {
    return v_[i];
  }
  static constexpr std::size_t size() {
    return N;
  }
  T *data() {
    return v_.data();
  }
  const T *data() const {
    return v_.data();
  }

  T x() const {
    return v_[0];
  }
  T y() const {
    return v_[1];
  }
  T z() const {
    static_assert(N > 2, "no z component");
    return v_[2];
  }
  void setX(T a) {
    v_[0] = a;
  }
  void setY(T a) {
    v_[1] = a;
  }
  void setZ(T a) {
    v_[2] = a;
  }

  Vector &operator+=(const Vector &o) {
    for (std::size_t i = 0; i < N; ++i)
      v_[i] += o.v_[i];
    return *this;
  }
  Vector &operator-=(const Vector &o) {
    for (std::size_t i = 0; i < N; ++i)
      v_[i] -= o.v_[i];
    return *this;
  }
  Vector &operator*=(T s) {
    for (auto &c : v_)
      c *= s;
    return *this;
  }
  friend Vector operator+(Vector a, const Vector &b) {
    return a += b;
  }
  friend Vector operator-(Vector a, const Vector &b) {
    return a -= b;
  }
  friend Vector operator*(Vector a, T s) {
    return a *= s;
  }

  // Components differ when their widened difference exceeds the tolerance; a difference that
  // is not a number (NaN component, equal infinities) counts as no difference. Taken by its
  // magnitude, which has no branch on the difference's sign: comparing points of all signs one
  // after another (the centres of a tree's sectors in creation order, say) mispredicted every
  // other one.
  static bool componentDiffers(T a, T b) {
    const OTYPE d = static_cast<OTYPE>(a) - static_cast<OTYPE>(b);
    return std::abs(d) > tolerance();
  }
  // Tolerant equality: no component differs.
  bool operator==(const Vector &o) const {
    for (std::size_t i = 0; i < N; ++i)
      if (componentDiffers(v_[i], o.v_[i]))
        return false;
    return true;
  }
  bool operator!=(const Vector &o) const {
    return !(*this == o);
  }
  // Tolerant order: decided by the first component that differs.
  bool operator<(const Vector &o) const {
    for (std::size_t i = 0; i < N; ++i)
      if (componentDiffers(v_[i], o.v_[i]))
        return v_[i] < o.v_[i];
    return false;
  }
  bool operator>(const Vector &o) const {
    return o < *this;
  }

private:
  std::array<T, N> v_;
};

// A 3-D point in single precision, compared in double with tolerance ~0.000345.
using Coord = Vector<float, 3, double, float>;

// Width, height and depth of a node, in single precision.
class Size : public Vector<float, 3, double, float> {
public:
  using Base = Vector<float, 3, double, float>;
  using Base::Base;
  constexpr Size() : Base() {}
  Size(const Base &b) : Base(b) {}
  float width() const { return (*this)[0]; }
  float height() const { return (*this)[1]; }
  float depth() const { return (*this)[2]; }
};

// Writes "(x,y,z)" with the stream's settings.
template <class T, std::size_t N, class O, class D>
std::ostream &operator<<(std::ostream &os, const Vector<T, N, O, D> &v);

} // namespace kel

#include <ostream>
template <class T, std::size_t N, class O, class D>
std::ostream &kel::operator<<(std::ostream &os, const Vector<T, N, O, D> &v) {
  os << '(';
  for (std::size_t i = 0; i < N; ++i)
    os << (i ? "," : "") << v[i];
  return os << ')';
}
