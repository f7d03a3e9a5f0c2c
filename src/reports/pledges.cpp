#include "reports/pledges.hpp"

#include <limits>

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
  if (paid >= target) return 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (paid < 0 && target > kMax + paid) return kMax;
  return target - paid;
}

Result<PledgeBalance> read_balance(const db::Statement& row) {
  PledgeBalance b;
  AWF_TRY_ASSIGN(b.pledge_id, row.text(0));
  AWF_TRY_ASSIGN(b.member_id, row.text(1));
  AWF_TRY_ASSIGN(b.member_name, row.text(2));
  AWF_TRY_ASSIGN(b.label, row.text(3));
  AWF_TRY_ASSIGN(b.target_cents, row.int64(4));
  AWF_TRY_ASSIGN(b.paid_cents, row.int64(5));
  b.outstanding_cents = outstanding(b.target_cents, b.paid_cents);
  return b;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const PledgeBalance& balance) {
  j = nlohmann::ordered_json::object();
  j["pledge_id"] = balance.pledge_id;
  j["member_id"] = balance.member_id;
  j["member_name"] = balance.member_name;
  j["label"] = balance.label;
  j["target_cents"] = balance.target_cents;
  j["paid_cents"] = balance.paid_cents;
  j["outstanding_cents"] = balance.outstanding_cents;
}

Result<std::vector<PledgeBalance>> query_pledge_balances(db::Connection& conn) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(kPledgeBalances));
  return db::collect_rows(stmt, read_balance);
}

Result<std::vector<PledgeBalance>> pledge_balances(AppState& state) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return query_pledge_balances(*db);
}

}  // namespace awf::reports
