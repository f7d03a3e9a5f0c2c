#pragma once
// The statements where both imports (a backup and a web-edition file) must write alike:
// emptying the records for a replace, and the households and pledges a merge updates in place.
#include <string_view>

namespace awf::db {

// Children first, so the foreign keys hold after each statement. Funds, the church profile and
// the import log are never emptied.
inline constexpr std::string_view kDeleteAllRecords =
    "DELETE FROM contribution_audit; DELETE FROM contributions; DELETE FROM pledges;\n"
    "             DELETE FROM members; DELETE FROM households;";
// The text is exact to the byte, its line break and indentation included; the length pins it
// against an edit or a reformatting that changes the whitespace inside the literal.
static_assert(kDeleteAllRecords.size() == 137);

// Households and pledges are updated in place, never deleted and inserted again (as INSERT OR
// REPLACE would): the delete would set household_id of members and pledge_id of gifts that the
// incoming records do not mention to NULL.
inline constexpr std::string_view kUpsertHousehold =
    "INSERT INTO households (id, name, created_at, updated_at) VALUES (?1,?2,?3,?4)\n"
    "             ON CONFLICT(id) DO UPDATE SET name = excluded.name, created_at = excluded.created_at,"
    " updated_at = excluded.updated_at";
inline constexpr std::string_view kUpsertPledge =
    "INSERT INTO pledges (id, member_id, fund_id, label, target_cents, start_date, end_date, "
    "created_at, updated_at)\n"
    "             VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)\n"
    "             ON CONFLICT(id) DO UPDATE SET member_id = excluded.member_id, fund_id = excluded.fund_id,"
    " label = excluded.label, target_cents = excluded.target_cents, start_date = excluded.start_date,"
    " end_date = excluded.end_date, created_at = excluded.created_at, updated_at = excluded.updated_at";

}  // namespace awf::db
