#pragma once
// The id-and-name record that lists households and funds.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "core/result.hpp"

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

// Every row of `select_id_name`, a query of two text columns, read under the database lock.
Result<std::vector<NamedItem>> list_named_items(AppState& state, std::string_view select_id_name);

}  // namespace awf::commands
