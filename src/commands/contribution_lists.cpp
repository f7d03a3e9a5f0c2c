#include "commands/contribution_lists.hpp"

#include "core/json_nullable.hpp"
#include "db/rows.hpp"

namespace awf::commands {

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

namespace {

Result<ContributionView> read_contribution(const db::Statement& row) {
  ContributionView c;
  AWF_TRY_ASSIGN(c.id, row.text(0));
  AWF_TRY_ASSIGN(c.member_id, row.text(1));
  AWF_TRY_ASSIGN(c.member_name, row.text(2));
  AWF_TRY_ASSIGN(c.fund_id, row.text(3));
  AWF_TRY_ASSIGN(c.fund_name, row.text(4));
  AWF_TRY_ASSIGN(c.pledge_id, row.optional_text(5));
  AWF_TRY_ASSIGN(c.amount_cents, row.int64(6));
  AWF_TRY_ASSIGN(c.gift_date, row.text(7));
  AWF_TRY_ASSIGN(c.method, row.text(8));
  AWF_TRY_ASSIGN(c.memo, row.optional_text(9));
  AWF_TRY_ASSIGN(c.status, row.text(10));
  return c;
}

Result<AuditEntry> read_audit_entry(const db::Statement& row) {
  AuditEntry e;
  AWF_TRY_ASSIGN(e.id, row.text(0));
  AWF_TRY_ASSIGN(e.contribution_id, row.text(1));
  AWF_TRY_ASSIGN(e.action, row.text(2));
  AWF_TRY_ASSIGN(e.actor, row.text(3));
  AWF_TRY_ASSIGN(e.created_at, row.text(4));
  return e;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ContributionView& gift) {
  j = nlohmann::ordered_json::object();
  j["id"] = gift.id;
  j["member_id"] = gift.member_id;
  j["member_name"] = gift.member_name;
  j["fund_id"] = gift.fund_id;
  j["fund_name"] = gift.fund_name;
  j["pledge_id"] = core::nullable(gift.pledge_id);
  j["amount_cents"] = gift.amount_cents;
  j["gift_date"] = gift.gift_date;
  j["method"] = gift.method;
  j["memo"] = core::nullable(gift.memo);
  j["status"] = gift.status;
}

void to_json(nlohmann::ordered_json& j, const AuditEntry& entry) {
  j = nlohmann::ordered_json::object();
  j["id"] = entry.id;
  j["contribution_id"] = entry.contribution_id;
  j["action"] = entry.action;
  j["actor"] = entry.actor;
  j["created_at"] = entry.created_at;
}

Result<std::vector<ContributionView>> list_contributions(AppState& state, std::optional<std::int64_t> limit) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(kListContributions));
  AWF_TRY(stmt.bind_all(limit.value_or(kDefaultContributionLimit)));
  return db::collect_rows(stmt, read_contribution);
}

Result<std::vector<AuditEntry>> list_contribution_audit(AppState& state, std::optional<std::int64_t> limit) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(kListAudit));
  AWF_TRY(stmt.bind_all(limit.value_or(kDefaultAuditLimit)));
  return db::collect_rows(stmt, read_audit_entry);
}

}  // namespace awf::commands
