/*
 * Records, corrects and voids gifts. Each needs the actor that access::require_unlocked yields,
 * and each runs in one transaction under the database lock. The change, the totals check and the
 * audit row commit together. Amount and reason checks run before the lock is taken. An early
 * return after the transaction begins leaves without commit, and the transaction rolls back on
 * leaving.
 */
#include "commands/contributions.hpp"

#include "access/session.hpp"
#include "commands/audit.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "db/gift_totals.hpp"
#include "db/transaction.hpp"

namespace awf::commands {
namespace {

// ?9 fills both created_at and updated_at, so they are equal on insert, and every new gift starts
// as POSTED.
constexpr const char* kInsertContribution =
    "INSERT INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, memo, status, "
    "created_at, updated_at)\n"
    "         VALUES (?1,?2,?3,?4,?5,?6,?7,?8,'POSTED',?9,?9)";
constexpr const char* kSelectStatus = "SELECT status FROM contributions WHERE id = ?1";
constexpr const char* kCorrectContribution =
    "UPDATE contributions SET amount_cents=?1, gift_date=?2, fund_id=?3, memo=?4, updated_at=?5 WHERE id=?6";
// The status condition makes the update change no row when the id is absent or the gift is already
// VOIDED; void_contribution reads that from the changed count.
constexpr const char* kVoidContribution =
    "UPDATE contributions SET status='VOIDED', voided_at=?1, void_reason=?2, updated_at=?1 WHERE id=?3 AND "
    "status='POSTED'";

constexpr const char* kAmountNotPositiveText = "Amount must be positive.";
constexpr const char* kAmountTooLargeText = "Amount must not exceed $1,000,000,000.00.";
constexpr const char* kNotFoundText = "Contribution not found.";
constexpr const char* kVoidedText = "Cannot edit a voided contribution.";
constexpr const char* kReasonTooShortText = "Provide a void reason.";
constexpr const char* kNotPostedText = "Contribution not found or already voided.";

// Counted with core::count_chars after trimming, so "  ok  " trims to "ok", two characters, and is
// refused.
constexpr std::size_t kMinReasonChars = 3;

// The gift's status, or nothing for any failure of the lookup (no row included).
std::optional<std::string> contribution_status(db::Connection& conn, const std::string& id) {
  // A failed lookup, no row, and a status that is not text all give nullopt; correct_contribution
  // reports each of them as not found.
  auto row = db::query_row(conn, kSelectStatus, id);
  if (!row) return std::nullopt;
  auto status = row->text(0);
  if (!status) return std::nullopt;
  return std::move(status).value();
}

// Accepts 1 through db::kMaxEntryCents inclusive; zero and negatives get the positive-amount
// message.
Status check_amount(std::int64_t amount_cents) {
  if (amount_cents <= 0) return fail(kAmountNotPositiveText);
  if (amount_cents > db::kMaxEntryCents) return fail(kAmountTooLargeText);
  return {};
}

}  // namespace

Result<std::string> record_contribution(AppState& state, const std::string& member_id, const std::string& fund_id,
                                        std::int64_t amount_cents, const std::string& gift_date,
                                        const std::string& method, const std::optional<std::string>& memo,
                                        const std::optional<std::string>& pledge_id) {
  // The actor this yields is the one stored on the audit row.
  AWF_TRY_ASSIGN(const std::string actor, access::require_unlocked(state));
  AWF_TRY(check_amount(amount_cents));
  // The id and the time are made before the lock is taken, so they add no time under it.
  AWF_TRY_ASSIGN(std::string id, core::new_uuid_v4());
  const std::string now = core::now_rfc3339(state.clock());

  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(*db));
  AWF_TRY(db::execute(*db, kInsertContribution, id, member_id, fund_id, pledge_id, amount_cents, gift_date, method,
                      memo, now));
  // Runs after the insert inside the transaction, so it sees the new gift; if it fails, the return
  // skips the commit and the insert is discarded.
  AWF_TRY(db::check_gift_totals(*db, db::kEntryTotalsTooLargeText));
  AuditDetail detail;
  // Keys are sorted on writing, so the stored detail is {"amount_cents":N,"gift_date":"G"}.
  detail.add("amount_cents", amount_cents).add("gift_date", gift_date);
  AWF_TRY(write_audit(*db, state.clock(), id, kActionCreate, actor, detail));
  AWF_TRY(tx.commit());
  // The new gift's id is the command's result.
  return id;
}

Status correct_contribution(AppState& state, const std::string& id, std::int64_t amount_cents,
                            const std::string& gift_date, const std::string& fund_id,
                            const std::optional<std::string>& memo) {
  AWF_TRY_ASSIGN(const std::string actor, access::require_unlocked(state));
  AWF_TRY(check_amount(amount_cents));

  AWF_TRY_ASSIGN(auto db, state.lock_db());
  // Looked up under the same lock as the transaction below, so the status cannot change between.
  const std::optional<std::string> status = contribution_status(*db, id);
  if (!status) return fail(kNotFoundText);
  // Any other status, such as POSTED, may be corrected.
  if (*status == "VOIDED") return fail(kVoidedText);

  AWF_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(*db));
  const std::string now = core::now_rfc3339(state.clock());
  // The status was checked above under the same lock, so the update's changed count is not read
  // here.
  AWF_TRY(db::execute(*db, kCorrectContribution, amount_cents, gift_date, fund_id, memo, now, id));
  AWF_TRY(db::check_gift_totals(*db, db::kEntryTotalsTooLargeText));
  AuditDetail detail;
  // Written in key byte order: {"amount_cents":N,"fund_id":"F","gift_date":"G"}.
  detail.add("amount_cents", amount_cents).add("gift_date", gift_date).add("fund_id", fund_id);
  AWF_TRY(write_audit(*db, state.clock(), id, kActionCorrect, actor, detail));
  return tx.commit();
}

Status void_contribution(AppState& state, const std::string& id, const std::string& reason) {
  AWF_TRY_ASSIGN(const std::string actor, access::require_unlocked(state));
  // The trimmed reason is both the one checked and the one stored and audited.
  const std::string trimmed_reason = core::trimmed(reason);
  if (core::count_chars(trimmed_reason) < kMinReasonChars) return fail(kReasonTooShortText);

  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(*db));
  const std::string now = core::now_rfc3339(state.clock());
  // ?1 fills both voided_at and updated_at with the same time.
  AWF_TRY_ASSIGN(const std::int64_t changed, db::execute(*db, kVoidContribution, now, trimmed_reason, id));
  if (changed == 0) return fail(kNotPostedText);  // the transaction rolls back on leaving
  AuditDetail detail;
  detail.add("reason", trimmed_reason);
  // Reached only when a POSTED gift was changed, so a refused void leaves no audit row.
  AWF_TRY(write_audit(*db, state.clock(), id, kActionVoid, actor, detail));
  return tx.commit();
}

}  // namespace awf::commands
