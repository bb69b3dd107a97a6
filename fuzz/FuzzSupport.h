// Shared pieces of the value-reader fuzzers: a stream buffer that cannot seek, and the checks
// that every accepted input must pass. A failed check aborts, which libFuzzer reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>

namespace fuzzsupport {

// Stops the run with a one-line reason.
[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A stream buffer over a string that cannot seek and hands out at most 7 bytes per refill,
// like a pipe. consumed() tells how many bytes a reader has taken.
class OneWayBuffer : public std::streambuf {
public:
  explicit OneWayBuffer(std::string data) : data_(std::move(data)) {}
  std::size_t consumed() const { return handedOut_ - std::size_t(egptr() - gptr()); }

protected:
  int_type underflow() override {
    if (handedOut_ >= data_.size())
      return traits_type::eof();
    const std::size_t n = std::min<std::size_t>(7, data_.size() - handedOut_);
    char *begin = &data_[handedOut_];
    setg(begin, begin, begin + n);
    handedOut_ += n;
    return traits_type::to_int_type(*begin);
  }

private:
  std::string data_;
  std::size_t handedOut_ = 0;
};

// An accepted text must come back from its own text form with as many elements, the text form
// must be stable from then on, and a stream reader must stop right behind the closing ")".
template <class Descriptor> void checkTextRoundTrip(const std::string &text) {
  typename Descriptor::RealType value;
  if (!Descriptor::fromString(value, text))
    return;
  const std::string once = Descriptor::toString(value);
  typename Descriptor::RealType again;
  if (!Descriptor::fromString(again, once))
    fail("the text form of an accepted value is refused");
  if (again.size() != value.size())
    fail("the text form changes the element count");
  if (Descriptor::toString(again) != once)
    fail("the text form is not stable");
  std::istringstream is(once + "#rest");
  if (!Descriptor::read(is, again) || is.get() != '#')
    fail("reading does not stop right behind the closing character");
}

// Reads values one after another with Descriptor::readb until one fails; every accepted value
// must write back exactly the bytes it was read from. `consumed` tells how far the stream read.
template <class Descriptor, class Consumed>
void checkBinaryReads(std::istream &is, const std::string &bytes, Consumed consumed) {
  std::size_t start = 0;
  for (int i = 0; i < 64; ++i) {
    typename Descriptor::RealType value;
    if (!Descriptor::readb(is, value))
      return;
    const std::size_t end = consumed();
    std::ostringstream os;
    Descriptor::writeb(os, value);
    if (end < start || os.str() != bytes.substr(start, end - start))
      fail("an accepted value does not write back the bytes it was read from");
    start = end;
  }
}

} // namespace fuzzsupport
