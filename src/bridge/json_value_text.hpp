#pragma once
// How argument errors name the value they received, e.g. "integer `5`", "string \"x\"".
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace awf::bridge {

std::string describe_json_value(const nlohmann::json& value);

// A text in double quotes with backslash escapes for quotes, backslashes and control characters.
std::string quoted_debug(std::string_view text);

}  // namespace awf::bridge
