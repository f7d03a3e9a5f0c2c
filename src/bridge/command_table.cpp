/*
 * Builds the fixed table that maps each command name the page may send to a body made by
 * run_command from the target function and the argument descriptors that name the JSON keys it
 * reads. The table is a constant array in an anonymous namespace. A compile-time check rejects
 * duplicate names. Other code reaches it only through command_table(), a read-only span that
 * dispatch_command uses as its default table.
 */
#include "bridge/command_table.hpp"

#include <cstdint>
#include <string>

#include "access/church.hpp"
#include "backup/encrypted_backup.hpp"
#include "backup/export.hpp"
#include "backup/import.hpp"
#include "commands/contribution_lists.hpp"
#include "commands/contributions.hpp"
#include "commands/funds.hpp"
#include "commands/households.hpp"
#include "commands/members.hpp"
#include "commands/pledges.hpp"
#include "online_import/import.hpp"
#include "online_import/preview.hpp"
#include "reports/financial_summary.hpp"
#include "reports/member_statement.hpp"
#include "reports/pledges.hpp"

namespace awf::bridge {
namespace {

// Shorthands that fix the value type of the Required and Optional descriptors, so each table entry
// spells out only the key, as in Text<"name">.
template <Key K>
using Text = Required<std::string, K>;
template <Key K>
using OptionalText = Optional<std::string, K>;
// Used for amount_cents, target_cents and the optional limit, so money reaches the bodies as whole
// cents in 64 bits.
template <Key K>
using I64 = Required<std::int64_t, K>;
template <Key K>
using OptionalI64 = Optional<std::int64_t, K>;
// Used only for the statement's year.
template <Key K>
using I32 = Required<std::int32_t, K>;
// Used for the active flag and for each replace choice on the import commands.
template <Key K>
using Flag = Required<bool, K>;

// dispatch_command scans this array front to back and runs the first entry whose name equals the
// request's. For example, "unlock_session" decodes the admin_pin key as text before
// access::unlock_session is called. Entries with no descriptors read no arguments.
constexpr Command kCommands[] = {
    {"get_bootstrap_state", run_command<&access::get_bootstrap_state>},
    {"setup_church", run_command<&access::setup_church, Text<"name">, Text<"admin_pin">>},
    {"unlock_session", run_command<&access::unlock_session, Text<"admin_pin">>},
    {"lock_session", run_command<&access::lock_session>},

    {"list_households", run_command<&commands::list_households>},
    {"create_household", run_command<&commands::create_household, Text<"name">>},
    {"list_members", run_command<&commands::list_members>},
    {"create_member", run_command<&commands::create_member, Text<"first_name">, Text<"last_name">,
                                  OptionalText<"household_id">, OptionalText<"email">, OptionalText<"phone">>},
    {"update_member",
     run_command<&commands::update_member, Text<"id">, Text<"first_name">, Text<"last_name">,
                 OptionalText<"household_id">, OptionalText<"email">, OptionalText<"phone">, Flag<"active">>},
    {"list_funds", run_command<&commands::list_funds>},

    {"list_contributions", run_command<&commands::list_contributions, OptionalI64<"limit">>},
    {"record_contribution",
     run_command<&commands::record_contribution, Text<"member_id">, Text<"fund_id">, I64<"amount_cents">,
                 Text<"gift_date">, Text<"method">, OptionalText<"memo">, OptionalText<"pledge_id">>},
    {"correct_contribution", run_command<&commands::correct_contribution, Text<"id">, I64<"amount_cents">,
                                         Text<"gift_date">, Text<"fund_id">, OptionalText<"memo">>},
    {"void_contribution", run_command<&commands::void_contribution, Text<"id">, Text<"reason">>},
    {"list_contribution_audit", run_command<&commands::list_contribution_audit, OptionalI64<"limit">>},

    {"create_pledge", run_command<&commands::create_pledge, Text<"member_id">, Text<"fund_id">, Text<"label">,
                                  I64<"target_cents">, Text<"start_date">, OptionalText<"end_date">>},
    {"pledge_balances", run_command<&reports::pledge_balances>},
    {"financial_summary", run_command<&reports::financial_summary, Text<"from_date">, Text<"to_date">>},
    {"member_statement", run_command<&reports::member_statement, Text<"member_id">, I32<"year">>},

    {"export_backup", run_command<&backup::export_backup>},
    {"import_backup", run_command<&backup::import_backup, Text<"backup_json">, Flag<"replace">>},
    {"export_backup_encrypted", run_command<&backup::export_backup_encrypted, Text<"password">>},
    {"import_backup_encrypted",
     run_command<&backup::import_backup_encrypted, Text<"backup_json">, Text<"password">, Flag<"replace">>},

    {"preview_online_import", run_command<&online_import::preview_online_import, Text<"backup_json">>},
    {"import_online_backup", run_command<&online_import::import_online_backup, Text<"backup_json">, Flag<"replace">>},
};

// Compilation fails on a repeated name; without this check the later entry could never be reached,
// because dispatch stops at the first match.
static_assert(names_are_unique(kCommands), "a command name is listed twice");

}  // namespace

// The array has static storage, so the span stays valid for the whole program.
std::span<const Command> command_table() { return kCommands; }

}  // namespace awf::bridge
