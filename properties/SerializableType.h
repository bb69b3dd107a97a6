// The value-type descriptor of vector-valued properties: text form "(e1, e2, ...)" and binary
// form (a 4-byte count, then the elements' raw bytes) of a std::vector of elements.
#pragma once

#include "host/BinaryReading.h"
#include "host/Types.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kel {

// Descriptor of std::vector<T>, with the interface every host descriptor offers (see
// host/Types.h). ElementType is the element's own descriptor; its `read` reads one element at
// the stream position. openParen is 1 when the text of every element starts with "(" (points),
// 0 otherwise. T must be trivially copyable: the binary form holds its in-memory bytes.
template <class T, class ElementType, int openParen> class SerializableVectorType {
public:
  using RealType = std::vector<T>;

  // The empty vector.
  static RealType defaultValue() { return RealType(); }
  // "(", the elements' text joined by ", ", ")"; elements written with default stream settings.
  static std::string toString(const RealType &v);
  // readVector over the text with "(", "," and ")". Text after the closing ")" is not examined.
  static bool fromString(RealType &v, const std::string &text);
  // readVector at the stream position with "(", "," and ")".
  static bool read(std::istream &is, RealType &v);
  // Reads a vector as text: an opening character (none when zero), elements read by
  // ElementType::read separated by `separator`, then the closing character (none when zero:
  // the text ends at the end of the stream). Blanks are allowed around every token. Stops right
  // behind the closing character. On false, v holds the elements read so far and must not be
  // used.
  static bool readVector(std::istream &is, RealType &v, char opening, char separator, char closing);

  // The element count as 4 native bytes, then the elements' bytes. A vector with more elements
  // than a 32-bit count can hold is not written: the stream is marked failed instead.
  static void writeb(std::ostream &os, const RealType &v);
  // Reads the form writeb writes. Room is made only for elements whose bytes the stream holds,
  // so a damaged count cannot cause a huge allocation. False on a short or failed stream, v
  // then unchanged.
  static bool readb(std::istream &is, RealType &v);

  // 0: vector values have no fixed binary size.
  static unsigned int valueSize() { return 0; }
  // "vector<" followed by the element's type name and ">".
  static const std::string &typeName();
};

// A list of points, e.g. the bends of an edge: "((x,y,z), (x,y,z))".
using LineType = SerializableVectorType<Coord, PointType, 1>;
// A vector of doubles: "(1.5, -2)".
using DoubleVectorType = SerializableVectorType<double, DoubleType, 0>;

} // namespace kel

#include "properties/cxx/SerializableType.cxx"
