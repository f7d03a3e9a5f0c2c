#pragma once
// Pledge balances: each pledge's balance counts every linked POSTED gift, whatever its member,
// fund or date.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "app/app_state.hpp"
#include "core/record_value.hpp"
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
// The reply's keys in this order; the balances query gives all but the last, worked out from them.
constexpr auto record_fields(std::type_identity<PledgeBalance>) {
  using B = PledgeBalance;
  return core::describe<B>("PledgeBalance", core::field<&B::pledge_id>("pledge_id"),
                           core::field<&B::member_id>("member_id"), core::field<&B::member_name>("member_name"),
                           core::field<&B::label>("label"), core::field<&B::target_cents>("target_cents"),
                           core::field<&B::paid_cents>("paid_cents"),
                           core::field<&B::outstanding_cents>("outstanding_cents"));
}

// Newest start date first.
Result<std::vector<PledgeBalance>> query_pledge_balances(db::Connection& conn);
Result<std::vector<PledgeBalance>> pledge_balances(AppState& state);

}  // namespace awf::reports
