#pragma once

#include <string>
#include <vector>

namespace orvane {

// The schema as an ordered list of steps. A database at version N has run the first N
// steps; new steps are only ever appended, never edited, so old databases upgrade in place.
const std::vector<std::string>& schemaSteps();

}  // namespace orvane
