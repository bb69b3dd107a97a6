// Bodies of the vector descriptor. Included at the end of properties/SerializableType.h.
#include "host/StreamedText.h"

#include <algorithm>
#include <cstddef>
#include <istream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <type_traits>

namespace kel {

namespace textio {

// The next character that is not blank in the classic locale; false at the end of the stream.
inline bool nextNonBlank(std::istream &is, char &c) {
  const std::locale &classic = std::locale::classic();
  // Unformatted get() makes the skipping independent of the stream's own locale and skipws flag.
  // Running out of input also sets failbit, so the stream is already failed when this returns
  // false.
  for (int ch = is.get(); ch != std::char_traits<char>::eof(); ch = is.get()) {
    c = std::char_traits<char>::to_char_type(ch);
    if (!std::isspace(c, classic))
      return true;
  }
  return false;
}

} // namespace textio

template <class T, class ElementType, int openParen>
std::string SerializableVectorType<T, ElementType, openParen>::toString(const RealType &v) {
  // The branch is chosen at compile time, so appendStreamed need not accept other element types.
  if constexpr (std::is_same<T, double>::value || std::is_same<T, Coord>::value) {
    // The same text as the stream below writes, made without one.
    std::string text = "(";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i != 0)
        text += ", ";
      appendStreamed(text, v[i]);
    }
    text += ')';
    return text;
  }
  // The classic locale keeps the text readable by readVector whatever the global locale is.
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << '(';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i != 0)
      os << ", ";
    os << v[i];
  }
  os << ')';
  return os.str();
}

template <class T, class ElementType, int openParen>
bool SerializableVectorType<T, ElementType, openParen>::fromString(RealType &v,
                                                                   const std::string &text) {
  std::istringstream is(text);
  return readVector(is, v, '(', ',', ')');
}

// Consumes nothing past the closing parenthesis, so a caller can go on reading what follows the
// vector.
template <class T, class ElementType, int openParen>
bool SerializableVectorType<T, ElementType, openParen>::read(std::istream &is, RealType &v) {
  return readVector(is, v, '(', ',', ')');
}

// Clears v first and appends as it goes, so a failure leaves the elements read so far in v. An
// opening or closing of 0 means that bracket is absent.
template <class T, class ElementType, int openParen>
bool SerializableVectorType<T, ElementType, openParen>::readVector(std::istream &is, RealType &v,
                                                                   char opening, char separator,
                                                                   char closing) {
  v.clear();
  char c = 0;
  const bool gotFirst = textio::nextNonBlank(is, c);
  if (opening != 0) {
    if (!gotFirst || c != opening)
      return false;
  } else if (gotFirst) {
    // Without an opening bracket this character already belongs to the list, so the loop must see
    // it again.
    is.unget();
  }

  // The two flags enforce strict alternation: "()" gives an empty vector and "(1, 2)" two
  // elements, while "(,1)", "(1,,2)" and "(1,)" are refused.
  bool expectingFirst = true;
  bool separatorPending = false;
  for (;;) {
    // Running out of input is a proper end only for a list without a closing character, and not
    // just after a separator.
    if (!textio::nextNonBlank(is, c))
      return closing == 0 && !separatorPending;
    if (c == closing)
      return opening != 0 && !separatorPending;
    if (c == separator) {
      if (separatorPending || expectingFirst)
        return false;
      separatorPending = true;
      continue;
    }
    // A second element with no separator before it, as in "(1 2)", is refused here.
    if (!separatorPending && !expectingFirst)
      return false;
    if (openParen == 1 && c != '(')
      return false;
    // The element reader needs its first character back.
    is.unget();
    T element{};
    if (!ElementType::read(is, element))
      return false;
    v.push_back(element);
    expectingFirst = false;
    separatorPending = false;
  }
}

template <class T, class ElementType, int openParen>
void SerializableVectorType<T, ElementType, openParen>::writeb(std::ostream &os,
                                                               const RealType &v) {
  static_assert(std::is_trivially_copyable<T>::value, "elements are written as raw bytes");
  // The count is stored in 32 bits; a longer vector fails the stream before a byte is written.
  if (v.size() > std::numeric_limits<std::uint32_t>::max()) {
    os.setstate(std::ios_base::failbit);
    return;
  }
  const std::uint32_t count = static_cast<std::uint32_t>(v.size());
  os.write(reinterpret_cast<const char *>(&count), sizeof count);
  if (count != 0)
    os.write(reinterpret_cast<const char *>(v.data()), std::streamsize(count * sizeof(T)));
}

template <class T, class ElementType, int openParen>
bool SerializableVectorType<T, ElementType, openParen>::readb(std::istream &is, RealType &v) {
  std::uint32_t count = 0;
  if (!binary::readCount(is, count))
    return false;
  // Items go into a local vector, so v keeps its old contents when reading fails, unlike in
  // readVector.
  RealType read;
  if (!binary::readItems(is, count, read))
    return false;
  v.swap(read);
  return true;
}

template <class T, class ElementType, int openParen>
const std::string &SerializableVectorType<T, ElementType, openParen>::typeName() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const std::string name = "vector<" + ElementType::typeName() + ">";
  return name;
}

} // namespace kel
