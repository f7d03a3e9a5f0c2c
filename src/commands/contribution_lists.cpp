/*
 * Reads the newest gifts, with member and fund names joined in, and the newest audit rows, each
 * under the database lock and capped by a limit. A missing limit takes the header's default. Each
 * row becomes a record through db::read_row, its columns in the order that record_fields
 * describes.
 */
#include "commands/contribution_lists.hpp"

#include "db/row_columns.hpp"
#include "db/rows.hpp"

namespace awf::commands {

// The member name is built in SQL as first name, a space, last name. The inner joins drop a gift
// whose member or fund row is missing, and gifts on the same date come newest created first.
const char* const kListContributions =
    "SELECT c.id, c.member_id, m.first_name || ' ' || m.last_name, c.fund_id, f.name, c.pledge_id,\n"
    "              c.amount_cents, c.gift_date, c.method, c.memo, c.status\n"
    "             FROM contributions c\n"
    "             JOIN members m ON m.id = c.member_id\n"
    "             JOIN funds f ON f.id = c.fund_id\n"
    "             ORDER BY c.gift_date DESC, c.created_at DESC\n"
    "             LIMIT ?1";

const char* const kListAudit =
    "SELECT id, contribution_id, action, actor, created_at FROM contribution_audit ORDER BY created_at DESC LIMIT ?1";

Result<std::vector<ContributionView>> list_contributions(AppState& state, std::optional<std::int64_t> limit) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(kListContributions));
  // The one limit binds to ?1; value_or supplies 200 here and 50 for the audit list when the
  // request has none.
  AWF_TRY(stmt.bind_all(limit.value_or(kDefaultContributionLimit)));
  // The lock held in db stays held while collect_rows steps the statement, because db outlives
  // stmt.
  return db::collect_rows(stmt, &db::read_row<ContributionView>);
}

Result<std::vector<AuditEntry>> list_contribution_audit(AppState& state, std::optional<std::int64_t> limit) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(kListAudit));
  AWF_TRY(stmt.bind_all(limit.value_or(kDefaultAuditLimit)));
  return db::collect_rows(stmt, &db::read_row<AuditEntry>);
}

}  // namespace awf::commands
