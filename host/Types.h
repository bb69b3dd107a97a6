// Value-type descriptors of the host: for each kind of property value, the value type with its
// default, its text form, its binary form and its name. Properties are templates over these.
#pragma once

#include "Vector.h"

#include <iosfwd>
#include <string>

// Every descriptor X below offers the same static interface:
//   X::RealType                               the value type
//   X::defaultValue()                         the value a new property starts with
//   X::toString(v)                            the text form of v
//   X::fromString(v, text)                    parses the whole text (blanks around it allowed);
//                                             false when it is not a valid value, v then unusable
//   X::read(is, v)                            reads one value in text form at the stream position,
//                                             leaves the stream right behind it; false on failure
//   X::writeb(os, v)                          writes the binary form; the caller inspects os
//   X::readb(is, v)                           reads the binary form; false on a short or failed
//                                             stream, v then unchanged
//   X::valueSize()                            bytes of the binary form, 0 when it varies
//   X::typeName()                             the kind's name ("double", "vector<coord>", ...)
// Text reading never depends on the stream's or the global locale.

namespace kel {

// A double: text as a stream writes it by default (6 significant digits), "inf" and "nan" read
// back; binary form the 8 bytes of an IEEE-754 binary64 in native byte order.
struct DoubleType {
  using RealType = double;
  static RealType defaultValue() { return 0.0; }
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &text);
  static bool read(std::istream &is, RealType &v);
  static void writeb(std::ostream &os, const RealType &v);
  static bool readb(std::istream &is, RealType &v);
  static unsigned int valueSize() { return sizeof(RealType); }
  static const std::string &typeName();
};

// A 32-bit int: decimal text with an optional sign; binary form its 4 native bytes.
struct IntegerType {
  using RealType = int;
  static RealType defaultValue() { return 0; }
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &text);
  static bool read(std::istream &is, RealType &v);
  static void writeb(std::ostream &os, const RealType &v);
  static bool readb(std::istream &is, RealType &v);
  static unsigned int valueSize() { return sizeof(RealType); }
  static const std::string &typeName();
};

// A bool: written "true" or "false"; read in any case ("True", "FALSE" and "tRUE" too), like the
// words "inf" and "nan" of numbers. Binary form one byte, 0 or 1 (any non-zero byte reads true).
struct BooleanType {
  using RealType = bool;
  static RealType defaultValue() { return false; }
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &text);
  static bool read(std::istream &is, RealType &v);
  static void writeb(std::ostream &os, const RealType &v);
  static bool readb(std::istream &is, RealType &v);
  static unsigned int valueSize() { return 1; }
  static const std::string &typeName();
};

// A Coord: text "(x,y,z)" without blanks (blanks are accepted when reading); binary form the
// three binary32 components x, y, z, 12 bytes, native byte order.
struct PointType {
  using RealType = Coord;
  static RealType defaultValue() { return Coord(); }
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &text);
  static bool read(std::istream &is, RealType &v);
  static void writeb(std::ostream &os, const RealType &v);
  static bool readb(std::istream &is, RealType &v);
  static unsigned int valueSize() { return 12; }
  static const std::string &typeName();
};

// A Size: text "(w,h,d)" like a Coord; binary form the three binary32 components, 12 bytes.
// The default is the unit size (1,1,1).
struct SizeType {
  using RealType = Size;
  static RealType defaultValue() { return Size(1.0f, 1.0f, 1.0f); }
  static std::string toString(const RealType &v);
  static bool fromString(RealType &v, const std::string &text);
  static bool read(std::istream &is, RealType &v);
  static void writeb(std::ostream &os, const RealType &v);
  static bool readb(std::istream &is, RealType &v);
  static unsigned int valueSize() { return 12; }
  static const std::string &typeName();
};

// A string: the text form is the string itself, and `read` takes everything up to the end of
// the stream; binary form a 4-byte native length followed by the bytes.
struct StringType {
  using RealType = std::string;
  static RealType defaultValue() { return std::string(); }
  static std::string toString(const RealType &v) { return v; }
  static bool fromString(RealType &v, const std::string &text);
  static bool read(std::istream &is, RealType &v);
  static void writeb(std::ostream &os, const RealType &v);
  static bool readb(std::istream &is, RealType &v);
  static unsigned int valueSize() { return 0; }
  static const std::string &typeName();
};

} // namespace kel
