// Installed under the host's include path for code written before the vector property kinds
// moved next to the template they instantiate; new code includes properties/VectorProperties.h.
#pragma once

#include "properties/VectorProperties.h"
