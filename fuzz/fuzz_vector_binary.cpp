// Fuzzes the binary value readers. The first byte chooses the value kind (vector of doubles,
// vector of points, string) and whether the stream can seek; the rest is the stream.
#include "FuzzSupport.h"
#include "properties/SerializableType.h"

namespace {

template <class Descriptor> void readAll(const std::string &bytes, bool seekable) {
  if (seekable) {
    std::istringstream is(bytes);
    fuzzsupport::checkBinaryReads<Descriptor>(is, bytes, [&is] { return std::size_t(is.tellg()); });
  } else {
    fuzzsupport::OneWayBuffer buffer(bytes);
    std::istream is(&buffer);
    fuzzsupport::checkBinaryReads<Descriptor>(is, bytes, [&buffer] { return buffer.consumed(); });
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  const bool seekable = (data[0] & 4) != 0;
  switch (data[0] % 3) {
  case 0:
    readAll<kel::DoubleVectorType>(bytes, seekable);
    break;
  case 1:
    readAll<kel::LineType>(bytes, seekable);
    break;
  default:
    readAll<kel::StringType>(bytes, seekable);
    break;
  }
  return 0;
}
