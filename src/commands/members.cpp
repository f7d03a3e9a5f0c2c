/*
 * Reads members with their posted giving totals and writes new or changed member rows. Each
 * command takes the database lock from AppState for its statement. The two writers first pass
 * access::require_unlocked, and the new id and timestamp are made before the lock is taken.
 * create_member returns the record it built rather than reading the row back, so its fields must
 * match what kInsertMember stores.
 */
#include "commands/members.hpp"

#include "access/session.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "db/row_columns.hpp"
#include "db/rows.hpp"

namespace awf::commands {

// The correlated subquery sums only POSTED contributions for each member. COALESCE turns a member
// with none into 0 rather than NULL. The column order must match MemberView's field order.
const char* const kListMembers =
    "SELECT m.id, m.household_id, m.first_name, m.last_name, m.email, m.phone, m.active,\n"
    "              COALESCE((SELECT SUM(amount_cents) FROM contributions c WHERE c.member_id = m.id AND c.status = "
    "'POSTED'), 0)\n"
    "             FROM members m ORDER BY m.last_name, m.first_name";

namespace {

constexpr const char* kInsertMember =
    "INSERT INTO members (id, household_id, first_name, last_name, email, phone, active, created_at, updated_at)\n"
    "         VALUES (?1,?2,?3,?4,?5,?6,1,?7,?7)";

constexpr const char* kUpdateMember =
    "UPDATE members SET first_name=?1, last_name=?2, household_id=?3, email=?4, phone=?5, active=?6, "
    "updated_at=?7 WHERE id=?8";

}  // namespace

Result<std::vector<MemberView>> list_members(AppState& state) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(kListMembers));
  return db::collect_rows(stmt, &db::read_row<MemberView>);
}

Result<MemberView> create_member(AppState& state, const std::string& first_name, const std::string& last_name,
                                 const std::optional<std::string>& household_id,
                                 const std::optional<std::string>& email, const std::optional<std::string>& phone) {
  AWF_TRY(access::require_unlocked(state));
  AWF_TRY_ASSIGN(std::string id, core::new_uuid_v4());
  const std::string now = core::now_rfc3339(state.clock());
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  // The total starts at 0 and active at true, matching the literal 1 in kInsertMember. Names are
  // trimmed, while household, email and phone are stored exactly as passed.
  MemberView member{
      std::move(id), household_id, core::trimmed(first_name), core::trimmed(last_name), email, phone, true, 0};
  AWF_TRY(db::execute(*db, kInsertMember, member.id, member.household_id, member.first_name, member.last_name,
                      member.email, member.phone, now));
  return member;
}

Status update_member(AppState& state, const std::string& id, const std::string& first_name,
                     const std::string& last_name, const std::optional<std::string>& household_id,
                     const std::optional<std::string>& email, const std::optional<std::string>& phone, bool active) {
  AWF_TRY(access::require_unlocked(state));
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  const std::string first = core::trimmed(first_name);
  const std::string last = core::trimmed(last_name);
  const std::string now = core::now_rfc3339(state.clock());
  // Values bind to ?1 through ?8 in order, so the id comes last for the WHERE clause.
  AWF_TRY(db::execute(*db, kUpdateMember, first, last, household_id, email, phone, active, now, id));
  return {};
}

}  // namespace awf::commands
