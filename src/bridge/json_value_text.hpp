#pragma once
// How argument errors name the value they received, e.g. "integer `5`", "string \"x\"".
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace awf::bridge {

std::string describe_json_value(const nlohmann::json& value);

}  // namespace awf::bridge
