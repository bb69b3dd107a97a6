// The category texts of the algorithms that compute one property, one copy per unit.
#pragma once

#include "TemplateAlgorithm.h"

#include <string>

namespace kel {

static const std::string PROPERTY_ALGORITHM_CATEGORY = "Property";
static const std::string BOOLEAN_ALGORITHM_CATEGORY = "Selection";
static const std::string COLOR_ALGORITHM_CATEGORY = "Coloring";
static const std::string DOUBLE_ALGORITHM_CATEGORY = "Measure";
static const std::string INTEGER_ALGORITHM_CATEGORY = "Measure";
static const std::string LAYOUT_ALGORITHM_CATEGORY = "Layout";
static const std::string SIZE_ALGORITHM_CATEGORY = "Resizing";
static const std::string STRING_ALGORITHM_CATEGORY = "Labeling";

} // namespace kel
