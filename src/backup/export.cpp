#include "backup/export.hpp"

#include <array>

#include <fmt/format.h>
#include <sqlite3.h>

#include <vector>

#include "backup/checksum.hpp"
#include "backup/document_writer.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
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

// A TEXT value can still hold bytes that are not UTF-8 (a blob cast from outside the program);
// such a value would make the document unreadable, so it fails the export like a wrong type.
Status check_utf8(const db::Statement& row, int col, std::string_view value) {
  if (core::is_valid_utf8(value)) return {};
  const char* name = sqlite3_column_name(row.raw(), col);
  return fail(fmt::format("Invalid UTF-8 text at index: {}, name: {}", col, name ? name : ""));
}

Result<std::string> text(const db::Statement& row, int col) {
  AWF_TRY_ASSIGN(std::string value, row.text(col));
  AWF_TRY(check_utf8(row, col, value));
  return value;
}

Result<std::optional<std::string>> optional_text(const db::Statement& row, int col) {
  AWF_TRY_ASSIGN(std::optional<std::string> value, row.optional_text(col));
  if (value) AWF_TRY(check_utf8(row, col, *value));
  return value;
}

template <class Row>
Result<std::vector<Row>> read_table(db::Connection& conn, std::string_view sql,
                                    Result<Row> (*mapper)(const db::Statement&)) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(sql));
  return db::collect_rows(stmt, mapper);
}

}  // namespace

const std::array<std::string_view, 6> kExportQueries{kHouseholdsSql, kMembersSql,       kFundsSql,
                                                     kPledgesSql,    kContributionsSql, kAuditSql};

Result<HouseholdRow> row_to_HouseholdRow(const db::Statement& row) {
  HouseholdRow r;
  AWF_TRY_ASSIGN(r.id, text(row, 0));
  AWF_TRY_ASSIGN(r.name, text(row, 1));
  AWF_TRY_ASSIGN(r.created_at, text(row, 2));
  AWF_TRY_ASSIGN(r.updated_at, text(row, 3));
  return r;
}

Result<MemberRow> row_to_MemberRow(const db::Statement& row) {
  MemberRow r;
  AWF_TRY_ASSIGN(r.id, text(row, 0));
  AWF_TRY_ASSIGN(r.household_id, optional_text(row, 1));
  AWF_TRY_ASSIGN(r.first_name, text(row, 2));
  AWF_TRY_ASSIGN(r.last_name, text(row, 3));
  AWF_TRY_ASSIGN(r.email, optional_text(row, 4));
  AWF_TRY_ASSIGN(r.phone, optional_text(row, 5));
  AWF_TRY_ASSIGN(r.active, row.boolean(6));
  AWF_TRY_ASSIGN(r.created_at, text(row, 7));
  AWF_TRY_ASSIGN(r.updated_at, text(row, 8));
  return r;
}

Result<FundRow> row_to_FundRow(const db::Statement& row) {
  FundRow r;
  AWF_TRY_ASSIGN(r.id, text(row, 0));
  AWF_TRY_ASSIGN(r.name, text(row, 1));
  AWF_TRY_ASSIGN(r.sort_order, row.int64(2));
  return r;
}

Result<PledgeRow> row_to_PledgeRow(const db::Statement& row) {
  PledgeRow r;
  AWF_TRY_ASSIGN(r.id, text(row, 0));
  AWF_TRY_ASSIGN(r.member_id, text(row, 1));
  AWF_TRY_ASSIGN(r.fund_id, text(row, 2));
  AWF_TRY_ASSIGN(r.label, text(row, 3));
  AWF_TRY_ASSIGN(r.target_cents, row.int64(4));
  AWF_TRY_ASSIGN(r.start_date, text(row, 5));
  AWF_TRY_ASSIGN(r.end_date, optional_text(row, 6));
  AWF_TRY_ASSIGN(r.created_at, text(row, 7));
  AWF_TRY_ASSIGN(r.updated_at, text(row, 8));
  return r;
}

Result<ContributionRow> row_to_ContributionRow(const db::Statement& row) {
  ContributionRow r;
  AWF_TRY_ASSIGN(r.id, text(row, 0));
  AWF_TRY_ASSIGN(r.member_id, text(row, 1));
  AWF_TRY_ASSIGN(r.fund_id, text(row, 2));
  AWF_TRY_ASSIGN(r.pledge_id, optional_text(row, 3));
  AWF_TRY_ASSIGN(r.amount_cents, row.int64(4));
  AWF_TRY_ASSIGN(r.gift_date, text(row, 5));
  AWF_TRY_ASSIGN(r.method, text(row, 6));
  AWF_TRY_ASSIGN(r.memo, optional_text(row, 7));
  AWF_TRY_ASSIGN(r.status, text(row, 8));
  AWF_TRY_ASSIGN(r.voided_at, optional_text(row, 9));
  AWF_TRY_ASSIGN(r.void_reason, optional_text(row, 10));
  AWF_TRY_ASSIGN(r.created_at, text(row, 11));
  AWF_TRY_ASSIGN(r.updated_at, text(row, 12));
  return r;
}

Result<AuditRow> row_to_AuditRow(const db::Statement& row) {
  AuditRow r;
  AWF_TRY_ASSIGN(r.id, text(row, 0));
  AWF_TRY_ASSIGN(r.contribution_id, text(row, 1));
  AWF_TRY_ASSIGN(r.action, text(row, 2));
  AWF_TRY_ASSIGN(r.actor, text(row, 3));
  AWF_TRY_ASSIGN(r.detail_json, text(row, 4));
  AWF_TRY_ASSIGN(r.created_at, text(row, 5));
  return r;
}

Result<BackupData> read_backup_data(db::Connection& conn) {
  BackupData d;
  AWF_TRY_ASSIGN(d.households, read_table(conn, kHouseholdsSql, &row_to_HouseholdRow));
  AWF_TRY_ASSIGN(d.members, read_table(conn, kMembersSql, &row_to_MemberRow));
  AWF_TRY_ASSIGN(d.funds, read_table(conn, kFundsSql, &row_to_FundRow));
  AWF_TRY_ASSIGN(d.pledges, read_table(conn, kPledgesSql, &row_to_PledgeRow));
  AWF_TRY_ASSIGN(d.contributions, read_table(conn, kContributionsSql, &row_to_ContributionRow));
  AWF_TRY_ASSIGN(d.contribution_audit, read_table(conn, kAuditSql, &row_to_AuditRow));
  return d;
}

Result<std::string> export_backup_json(db::Connection& conn, const std::string& church_name,
                                       const core::Clock& clock) {
  DesktopBackup backup;
  AWF_TRY_ASSIGN(backup.data, read_backup_data(conn));
  backup.format = kBackupFormat;
  backup.version = kBackupVersion;
  backup.exported_at = core::now_rfc3339(clock);
  backup.church_name = church_name;
  const DataDigest digest = backup_data_digest(backup.data);
  backup.checksum_sha256 = digest.checksum;
  // The pretty text is the compact one plus line breaks and indentation, about half as much
  // again for these records.
  return write_backup_pretty(backup, digest.compact_bytes + digest.compact_bytes / 2 + 4096);
}

Result<std::string> read_church_name(db::Connection& conn) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(kChurchNameSql));
  AWF_TRY_ASSIGN(const bool has_row, stmt.step());
  if (!has_row) return std::string(kDefaultChurchName);
  return text(stmt, 0);
}

Result<std::string> export_backup(AppState& state) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(const std::string church_name, read_church_name(*db));
  return export_backup_json(*db, church_name, state.clock());
}

}  // namespace awf::backup
