/*
 * Validates a new pledge's target and inserts the row with a fresh random id, returning that id.
 */
#include "commands/pledges.hpp"

#include "access/session.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "db/gift_totals.hpp"
#include "db/rows.hpp"

namespace awf::commands {
namespace {

constexpr const char* kInsertPledge =
    "INSERT INTO pledges (id, member_id, fund_id, label, target_cents, start_date, end_date, created_at, "
    "updated_at)\n"
    "         VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?8)";

constexpr const char* kTargetNotPositiveText = "Pledge target must be positive.";
constexpr const char* kTargetTooLargeText = "Pledge target must not exceed $1,000,000,000.00.";

}  // namespace

Result<std::string> create_pledge(AppState& state, const std::string& member_id, const std::string& fund_id,
                                  const std::string& label, std::int64_t target_cents, const std::string& start_date,
                                  const std::optional<std::string>& end_date) {
  AWF_TRY(access::require_unlocked(state));
  // The range checks run before any id is made or the lock is taken. A target of 0 or below fails,
  // as does one above db::kMaxEntryCents, so a target exactly at that limit is accepted.
  if (target_cents <= 0) return fail(kTargetNotPositiveText);
  if (target_cents > db::kMaxEntryCents) return fail(kTargetTooLargeText);
  AWF_TRY_ASSIGN(std::string id, core::new_uuid_v4());
  const std::string now = core::now_rfc3339(state.clock());
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  // Only the label is trimmed; the member, fund and dates go in as passed.
  const std::string trimmed_label = core::trimmed(label);
  // ?8 stamps created_at and updated_at with the same instant.
  AWF_TRY(
      db::execute(*db, kInsertPledge, id, member_id, fund_id, trimmed_label, target_cents, start_date, end_date, now));
  return id;
}

}  // namespace awf::commands
