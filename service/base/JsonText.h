#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace orvane {

// The JSON text of a value whose strings may hold bytes that are no UTF-8, as a file name on an
// old camera's card does: those bytes are written as U+FFFD rather than thrown on, which in a
// job's thread would end the service.
// `indent` as nlohmann::json::dump's: -1 for one line.
std::string jsonText(const nlohmann::json& value, int indent = -1);

}  // namespace orvane
