/*
 * Exports the plain backup. The command body takes the database lock and reads the church name
 * from the profile, then hands the connection, name and one clock reading to the document writer,
 * which fills the caller's sink. The table queries are kept here in document order.
 */
#include "backup/export.hpp"

#include <array>

#include "backup/export_stream.hpp"
#include "core/timestamp.hpp"
#include "db/row_columns.hpp"

namespace awf::backup {

namespace {

// Only the profile row with id 1 is read; when there is none, the default name is used.
constexpr std::string_view kChurchNameSql = "SELECT name FROM church_profile WHERE id = 1";
// Households come by name and funds by sort_order; the other four queries set no order, so their
// rows follow the database's own.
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

}  // namespace

const std::array<std::string_view, 6> kExportQueries{kHouseholdsSql, kMembersSql,       kFundsSql,
                                                     kPledgesSql,    kContributionsSql, kAuditSql};

Status export_backup_to(db::Connection& conn, const std::string& church_name, const core::Clock& clock,
                        json::StringSink& sink) {
  return write_backup_document(conn, church_name, core::now_rfc3339(clock), sink);
}

Result<std::string> read_church_name(db::Connection& conn) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(kChurchNameSql));
  AWF_TRY_ASSIGN(const bool has_row, stmt.step());
  if (!has_row) return std::string(kDefaultChurchName);
  std::string name;
  // The name must be valid UTF-8, or the read fails and the command writes no document.
  AWF_TRY(db::read_column(stmt, 0, name, db::TextCheck::kUtf8));
  return name;
}

Status export_backup(AppState& state, json::StringSink& sink) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(const std::string church_name, read_church_name(*db));
  return export_backup_to(*db, church_name, state.clock(), sink);
}

}  // namespace awf::backup
