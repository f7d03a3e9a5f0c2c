#pragma once
// Pledge balances: each pledge's balance counts every linked POSTED gift, whatever its member,
// fund or date.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::reports {

// The balances query, exposed so its plan can be checked.
extern const char* const kPledgeBalances;

struct PledgeBalance {
  std::string pledge_id;
  std::string member_id;
  std::string member_name;
  std::string label;
  std::int64_t target_cents = 0;
  std::int64_t paid_cents = 0;
  std::int64_t outstanding_cents = 0;
};
void to_json(nlohmann::ordered_json& j, const PledgeBalance& balance);

// Newest start date first.
Result<std::vector<PledgeBalance>> query_pledge_balances(db::Connection& conn);
Result<std::vector<PledgeBalance>> pledge_balances(AppState& state);

}  // namespace awf::reports
