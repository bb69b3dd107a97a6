// Installed under the host's include path for code written before the property kinds moved
// next to the template they instantiate; new code includes properties/Properties.h.
#pragma once

#include "properties/Properties.h"
