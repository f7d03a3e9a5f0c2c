/*
 * Reports every pledge with its member's name, target, paid amount and what is still owed. The
 * query gives the first six fields of each row, and read_balance derives the outstanding amount
 * from the target and the paid sum.
 */
#include "reports/pledges.hpp"

#include <cstddef>
#include <limits>

#include "db/row_columns.hpp"
#include "db/rows.hpp"

namespace awf::reports {

const char* const kPledgeBalances =
    "SELECT p.id, p.member_id, m.first_name || ' ' || m.last_name, p.label, p.target_cents,\n"
    "              COALESCE((SELECT SUM(amount_cents) FROM contributions c WHERE c.pledge_id = p.id AND c.status = "
    "'POSTED'), 0)\n"
    "             FROM pledges p\n"
    "             JOIN members m ON m.id = p.member_id\n"
    "             ORDER BY p.start_date DESC";

namespace {

// What is still owed, never below zero; saturates rather than overflowing on odd stored data.
std::int64_t outstanding(std::int64_t target, std::int64_t paid) {
  // A pledge paid exactly or over owes nothing: target 5000 with 6000 paid gives 0, with 2000 paid
  // gives 3000.
  if (paid >= target) return 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // A negative paid sum could push target - paid past the 64-bit maximum, so the result is capped
  // there.
  if (paid < 0 && target > kMax + paid) return kMax;
  return target - paid;
}

constexpr std::size_t kBalanceColumns = 6;

Result<PledgeBalance> read_balance(const db::Statement& row) {
  AWF_TRY_ASSIGN(PledgeBalance b, db::read_first_columns<PledgeBalance>(row, kBalanceColumns));
  b.outstanding_cents = outstanding(b.target_cents, b.paid_cents);
  return b;
}

}  // namespace

Result<std::vector<PledgeBalance>> query_pledge_balances(db::Connection& conn) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(kPledgeBalances));
  return db::collect_rows(stmt, read_balance);
}

Result<std::vector<PledgeBalance>> pledge_balances(AppState& state) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return query_pledge_balances(*db);
}

}  // namespace awf::reports
