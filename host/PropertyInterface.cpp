// The out-of-line parts of the type-independent property interface.
#include "PropertyInterface.h"

namespace kel {

// Observers learn of the destruction through the Deleted event the Observable base sends.
PropertyInterface::~PropertyInterface() = default;

} // namespace kel
