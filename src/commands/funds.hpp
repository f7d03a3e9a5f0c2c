#pragma once
// Funds are only listed: the defaults come from seeding, others only through imports.
#include <vector>

#include "app/app_state.hpp"
#include "commands/named_item.hpp"
#include "core/result.hpp"

namespace awf::commands {

Result<std::vector<NamedItem>> list_funds(AppState& state);

}  // namespace awf::commands
