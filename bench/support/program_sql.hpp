#pragma once
// The statements the measured commands run, word for word, for the sqlite3 baselines and the
// query plans: the baseline must do the same SQL work without the program around it.
namespace awf::bench::sql {

inline constexpr const char* kExportTables[] = {
    "SELECT id, name, created_at, updated_at FROM households ORDER BY name",
    "SELECT id, household_id, first_name, last_name, email, phone, active, created_at, updated_at FROM members",
    "SELECT id, name, sort_order FROM funds ORDER BY sort_order",
    "SELECT id, member_id, fund_id, label, target_cents, start_date, end_date, created_at, updated_at FROM pledges",
    ("SELECT id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, memo, status, voided_at, "
     "void_reason, created_at, updated_at FROM contributions"),
    "SELECT id, contribution_id, action, actor, detail_json, created_at FROM contribution_audit",
};

inline constexpr const char* kListMembers =
    "SELECT m.id, m.household_id, m.first_name, m.last_name, m.email, m.phone, m.active,\n"
    "              COALESCE((SELECT SUM(amount_cents) FROM contributions c WHERE c.member_id = m.id AND c.status = "
    "'POSTED'), 0)\n"
    "             FROM members m ORDER BY m.last_name, m.first_name";

inline constexpr const char* kPledgeBalances =
    "SELECT p.id, p.member_id, m.first_name || ' ' || m.last_name, p.label, p.target_cents,\n"
    "              COALESCE((SELECT SUM(amount_cents) FROM contributions c WHERE c.pledge_id = p.id AND c.status = "
    "'POSTED'), 0)\n"
    "             FROM pledges p\n"
    "             JOIN members m ON m.id = p.member_id\n"
    "             ORDER BY p.start_date DESC";

inline constexpr const char* kFundTotals =
    "SELECT f.id, f.name, COALESCE(SUM(c.amount_cents), 0)\n"
    "             FROM funds f\n"
    "             LEFT JOIN contributions c ON c.fund_id = f.id\n"
    "               AND c.status = 'POSTED' AND c.gift_date >= ?1 AND c.gift_date <= ?2\n"
    "             GROUP BY f.id\n"
    "             ORDER BY f.sort_order";

inline constexpr const char* kGiftList =
    "SELECT c.id, c.member_id, m.first_name || ' ' || m.last_name, c.fund_id, f.name, c.pledge_id,\n"
    "              c.amount_cents, c.gift_date, c.method, c.memo, c.status\n"
    "             FROM contributions c\n"
    "             JOIN members m ON m.id = c.member_id\n"
    "             JOIN funds f ON f.id = c.fund_id\n"
    "             ORDER BY c.gift_date DESC, c.created_at DESC\n"
    "             LIMIT ?1";

}  // namespace awf::bench::sql
