/*
 * Binds each command name to its handler and to the args keys it reads, each marked Required or
 * Optional with its type. Text and OptionalText are shorthands for Required and Optional
 * std::string. For the contribution handlers shown, the descriptors follow the handler's
 * parameters after AppState, one for one and in the same order and type.
 */
#include "commands/commands.hpp"

#include "commands/contribution_lists.hpp"
#include "commands/contributions.hpp"
#include "commands/funds.hpp"
#include "commands/households.hpp"
#include "commands/members.hpp"

namespace awf::commands {

void register_commands(bridge::Registry& r) {
  using bridge::Optional;
  using bridge::Required;
  using Text = Required<std::string>;
  using OptionalText = Optional<std::string>;

  r.add("list_households", &list_households);
  r.add("create_household", &create_household, Text{"name"});
  r.add("list_members", &list_members);
  r.add("create_member", &create_member, Text{"first_name"}, Text{"last_name"}, OptionalText{"household_id"},
        OptionalText{"email"}, OptionalText{"phone"});
  // Unlike create_member, update_member also takes "active" as a required bool.
  r.add("update_member", &update_member, Text{"id"}, Text{"first_name"}, Text{"last_name"},
        OptionalText{"household_id"}, OptionalText{"email"}, OptionalText{"phone"}, Required<bool>{"active"});
  r.add("list_funds", &list_funds);

  // With no "limit" the handler falls back to its own default: 200 gifts, or 50 audit rows.
  r.add("list_contributions", &list_contributions, Optional<std::int64_t>{"limit"});
  r.add("record_contribution", &record_contribution, Text{"member_id"}, Text{"fund_id"},
        Required<std::int64_t>{"amount_cents"}, Text{"gift_date"}, Text{"method"}, OptionalText{"memo"},
        OptionalText{"pledge_id"});
  // Same order as correct_contribution's parameters: id, amount_cents, gift_date, fund_id, memo.
  r.add("correct_contribution", &correct_contribution, Text{"id"}, Required<std::int64_t>{"amount_cents"},
        Text{"gift_date"}, Text{"fund_id"}, OptionalText{"memo"});
  // Only presence and type are set here; the handler trims the reason and checks its length.
  r.add("void_contribution", &void_contribution, Text{"id"}, Text{"reason"});
  r.add("list_contribution_audit", &list_contribution_audit, Optional<std::int64_t>{"limit"});
}

}  // namespace awf::commands
