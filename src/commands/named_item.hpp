#pragma once
// The id-and-name record that lists households and funds.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/app_state.hpp"
#include "core/record_value.hpp"
#include "core/result.hpp"

namespace awf::commands {

struct NamedItem {
  std::string id;
  std::string name;
};

constexpr auto record_fields(std::type_identity<NamedItem>) {
  using N = NamedItem;
  return core::describe<N>("NamedItem", core::field<&N::id>("id"), core::field<&N::name>("name"));
}

// Every row of `select_id_name`, a query of two text columns, read under the database lock.
Result<std::vector<NamedItem>> list_named_items(AppState& state, std::string_view select_id_name);

}  // namespace awf::commands
