#pragma once
// Helpers for the result records' to_json: absent optional values are written as null.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace awf::core {

inline nlohmann::ordered_json nullable(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace awf::core
