// Fuzzes the text reader of vectors of doubles: any input, checked when it is accepted.
#include "FuzzSupport.h"
#include "properties/SerializableType.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzzsupport::checkTextRoundTrip<kel::DoubleVectorType>(
      std::string(reinterpret_cast<const char *>(data), size));
  return 0;
}
