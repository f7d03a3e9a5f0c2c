#pragma once
// Pledges are made once, with a trimmed label and a positive target; never changed here.
// Their balances are a report.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "core/result.hpp"

namespace awf::commands {

// The new pledge's id.
Result<std::string> create_pledge(AppState& state, const std::string& member_id, const std::string& fund_id,
                                  const std::string& label, std::int64_t target_cents, const std::string& start_date,
                                  const std::optional<std::string>& end_date);

}  // namespace awf::commands
