// Fuzzes the text reader of vectors of points: any input, checked when it is accepted.
#include "FuzzSupport.h"
#include "properties/SerializableType.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzzsupport::checkTextRoundTrip<kel::LineType>(
      std::string(reinterpret_cast<const char *>(data), size));
  return 0;
}
