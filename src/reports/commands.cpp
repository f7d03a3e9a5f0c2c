/*
 * Binds each reports command name to its handler, listing the handler's arguments by the names a
 * request supplies them under, in the handler's parameter order.
 */
#include "reports/commands.hpp"

#include "reports/financial_summary.hpp"
#include "reports/member_statement.hpp"
#include "reports/pledges.hpp"

namespace awf::reports {

void register_commands(bridge::Registry& r) {
  using bridge::Optional;
  using bridge::Required;
  using Text = Required<std::string>;

  // Only end_date may be left out of a create_pledge request.
  r.add("create_pledge", &create_pledge, Text{"member_id"}, Text{"fund_id"}, Text{"label"},
        Required<std::int64_t>{"target_cents"}, Text{"start_date"}, Optional<std::string>{"end_date"});
  r.add("pledge_balances", &pledge_balances);
  r.add("financial_summary", &financial_summary, Text{"from_date"}, Text{"to_date"});
  r.add("member_statement", &member_statement, Text{"member_id"}, Required<std::int32_t>{"year"});
}

}  // namespace awf::reports
