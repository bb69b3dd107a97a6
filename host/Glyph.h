// The category text of node-shape plug-ins, one copy per unit.
#pragma once

#include <string>

namespace kel {

static const std::string GLYPH_CATEGORY = "Node shape";

} // namespace kel
