// The category text of general algorithms. Like every category text it is a constant private
// to each unit that includes this header, built when that unit is initialised.
#pragma once

#include <string>

namespace kel {

static const std::string ALGORITHM_CATEGORY = "Algorithm";

} // namespace kel
