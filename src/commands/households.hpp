#pragma once
// Households: listed by name and created with a trimmed name; never renamed or deleted here.
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "commands/named_item.hpp"
#include "core/result.hpp"

namespace awf::commands {

Result<std::vector<NamedItem>> list_households(AppState& state);
Result<NamedItem> create_household(AppState& state, const std::string& name);

}  // namespace awf::commands
