// The text that a classic-locale output stream with its default settings writes for a number
// or one of the host's fixed-size vectors, made without a stream: a stream costs a locale copy
// (a reference count that every thread shares) and a formatting facet for every value, which
// made writing a million outlines as text take 20 s on one thread.
#pragma once

#include "Vector.h"

#include <cstddef>
#include <string>
#include <type_traits>

namespace kel {

// Appends `value` as `os << value` writes it: printf's "%g" with six significant digits
// ("-4.5", "3.06162e-16", "inf", "nan").
void appendStreamed(std::string &out, double value);

// Appends `v` as `os << v` writes it: "(x,y,z)", each component as above. Only for floating
// components, which the stream writes as doubles.
template <class T, std::size_t N, class O, class D>
void appendStreamed(std::string &out, const Vector<T, N, O, D> &v) {
  static_assert(std::is_floating_point<T>::value, "integer components are written otherwise");
  out += '(';
  for (std::size_t i = 0; i < N; ++i) {
    if (i != 0)
      out += ',';
    appendStreamed(out, static_cast<double>(v[i]));
  }
  out += ')';
}

} // namespace kel
