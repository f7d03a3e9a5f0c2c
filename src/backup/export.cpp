#include "backup/export.hpp"

#include <array>
#include <vector>

#include "backup/export_stream.hpp"
#include "core/timestamp.hpp"
#include "db/row_columns.hpp"
#include "db/rows.hpp"

namespace awf::backup {

namespace {

constexpr std::string_view kChurchNameSql = "SELECT name FROM church_profile WHERE id = 1";
constexpr std::string_view kHouseholdsSql = "SELECT id, name, created_at, updated_at FROM households ORDER BY name";
constexpr std::string_view kMembersSql =
    "SELECT id, household_id, first_name, last_name, email, phone, active, created_at, updated_at FROM members";
constexpr std::string_view kFundsSql = "SELECT id, name, sort_order FROM funds ORDER BY sort_order";
constexpr std::string_view kPledgesSql =
    "SELECT id, member_id, fund_id, label, target_cents, start_date, end_date, created_at, updated_at FROM pledges";
constexpr std::string_view kContributionsSql =
    "SELECT id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, memo, status, voided_at, "
    "void_reason, created_at, updated_at FROM contributions";
constexpr std::string_view kAuditSql =
    "SELECT id, contribution_id, action, actor, detail_json, created_at FROM contribution_audit";

template <class Row>
Result<std::vector<Row>> read_table(db::Connection& conn, std::string_view sql) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(sql));
  return db::collect_rows(stmt, &db::read_row<Row, db::TextCheck::kUtf8>);
}

}  // namespace

const std::array<std::string_view, 6> kExportQueries{kHouseholdsSql, kMembersSql,       kFundsSql,
                                                     kPledgesSql,    kContributionsSql, kAuditSql};

Result<BackupData> read_backup_data(db::Connection& conn) {
  BackupData d;
  AWF_TRY_ASSIGN(d.households, read_table<HouseholdRow>(conn, kHouseholdsSql));
  AWF_TRY_ASSIGN(d.members, read_table<MemberRow>(conn, kMembersSql));
  AWF_TRY_ASSIGN(d.funds, read_table<FundRow>(conn, kFundsSql));
  AWF_TRY_ASSIGN(d.pledges, read_table<PledgeRow>(conn, kPledgesSql));
  AWF_TRY_ASSIGN(d.contributions, read_table<ContributionRow>(conn, kContributionsSql));
  AWF_TRY_ASSIGN(d.contribution_audit, read_table<AuditRow>(conn, kAuditSql));
  return d;
}

Result<std::string> export_backup_json(db::Connection& conn, const std::string& church_name, const core::Clock& clock) {
  std::string text;
  text.reserve(document_size_guess(conn));
  AWF_TRY(write_backup_document(conn, church_name, core::now_rfc3339(clock), DocumentForm::Plain, text));
  return text;
}

Result<json::OkEnvelope> export_backup_reply(db::Connection& conn, const std::string& church_name,
                                             const core::Clock& clock) {
  return json::string_envelope(document_size_guess(conn), [&](std::string& out) {
    return write_backup_document(conn, church_name, core::now_rfc3339(clock), DocumentForm::Escaped, out);
  });
}

Result<std::string> read_church_name(db::Connection& conn) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(kChurchNameSql));
  AWF_TRY_ASSIGN(const bool has_row, stmt.step());
  if (!has_row) return std::string(kDefaultChurchName);
  std::string name;
  AWF_TRY(db::read_column(stmt, 0, name, db::TextCheck::kUtf8));
  return name;
}

Result<json::OkEnvelope> export_backup(AppState& state) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(const std::string church_name, read_church_name(*db));
  return export_backup_reply(*db, church_name, state.clock());
}

}  // namespace awf::backup
