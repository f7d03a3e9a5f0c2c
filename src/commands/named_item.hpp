#pragma once
// The id-and-name record that lists households and funds.
#include <nlohmann/json.hpp>
#include <string>

namespace awf::commands {

struct NamedItem {
  std::string id;
  std::string name;
};

inline void to_json(nlohmann::ordered_json& j, const NamedItem& item) {
  j = nlohmann::ordered_json::object();
  j["id"] = item.id;
  j["name"] = item.name;
}

}  // namespace awf::commands
