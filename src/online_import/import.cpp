#include "online_import/import.hpp"

#include "access/session.hpp"
#include "core/random.hpp"
#include "core/timestamp.hpp"
#include "db/bulk_write.hpp"
#include "db/gift_totals.hpp"
#include "db/import_statements.hpp"
#include "db/planner.hpp"
#include "db/set_aside_indexes.hpp"
#include "db/transaction.hpp"
#include "online_import/online_file.hpp"
#include "online_import/preview.hpp"
#include "online_import/sections.hpp"

namespace awf::online_import {
namespace {

constexpr std::string_view kInsertLog =
    "INSERT OR REPLACE INTO backup_import_log (id, source_kind, source_hash, source_org_id, imported_at, "
    "summary_json)\n"
    "         VALUES (?1,'online-json',?2,?3,?4,?5)";
// Exact to the byte, as db::kDeleteAllRecords.
static_assert(kInsertLog.size() == 160);

// Compact, keys in byte order.
std::string summary_json(std::int64_t actual, std::int64_t expected, const OnlineImportPreview& preview) {
  nlohmann::ordered_json summary = nlohmann::ordered_json::object();
  summary["actual_total"] = actual;
  summary["expected_total"] = expected;
  summary["source_org_id"] = preview.source_org_id;
  summary["unsupported_fields"] = preview.unsupported_fields;
  return summary.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

Result<std::int64_t> posted_contribution_total(db::Connection& conn) {
  AWF_TRY_ASSIGN(const db::Statement row,
                 db::query_row(conn, "SELECT COALESCE(SUM(amount_cents),0) FROM contributions WHERE status='POSTED'"));
  return row.int64(0);
}

Result<OnlineImportResult> import_online_backup_json(db::Connection& conn, std::string_view text, bool replace,
                                                     const core::Clock& clock) {
  // One reading validates the whole text and serves the preview; the writes then read only
  // the imported sections again, from where it found them.
  AWF_TRY_ASSIGN(const OnlineFile file, read_online_file(text));
  AWF_TRY_ASSIGN(OnlineImportPreview preview, preview_read_file(conn, text, file));
  const ReadFile in{text, file};
  if (preview.duplicate && !replace) return fail(kAlreadyImportedText);

  const std::string ts = core::now_rfc3339(clock);
  const db::BulkWriteSettings bulk(conn, text.size());  // restored after the transaction has ended
  AWF_TRY_ASSIGN(db::Transaction transaction, db::Transaction::begin(conn));
  // Each large table is written with its indexes set aside, as none of its parents loses a row
  // meanwhile; a replace sets them aside before its deletes, which they spare as much.
  db::SetAsideIndexes indexes(conn);
  if (replace) {
    for (const auto& [table, incoming] : {std::pair<std::string_view, std::int64_t>{"members", preview.people},
                                          {"pledges", preview.pledges},
                                          {"contributions", preview.contributions},
                                          {"contribution_audit", 0}})
      AWF_TRY(indexes.set_aside_for_replace(table, incoming));
    AWF_TRY(conn.execute_batch(db::kDeleteAllRecords));
  }
  AWF_TRY(write_households(conn, in, ts));
  AWF_TRY(indexes.set_aside_for_write("members", preview.people));
  AWF_TRY(write_people(conn, in, ts));
  AWF_TRY(indexes.restore("members"));
  AWF_TRY(write_funds(conn, in));
  AWF_TRY_ASSIGN(const CategoryMap categories, read_category_map(in));
  AWF_TRY(indexes.set_aside_for_write("contributions", preview.contributions));
  AWF_TRY_ASSIGN(const std::int64_t contributions, write_contributions(conn, in, categories, ts));
  AWF_TRY(indexes.restore("contributions"));
  AWF_TRY(indexes.set_aside_for_write("pledges", preview.pledges));
  AWF_TRY_ASSIGN(const std::int64_t pledges, write_pledges(conn, in, categories, ts));
  AWF_TRY(indexes.restore_all());

  // A total past 64 bits would leave every report unable to add up: refused, and rolled back.
  Result<std::int64_t> posted = posted_contribution_total(conn);
  if (!posted) return db::refuse_total_overflow(std::move(posted).take_error(), db::kGiftTotalsTooLargeText);
  const std::int64_t actual = posted.value();
  const std::int64_t expected = preview.expected_contribution_total_cents;
  AWF_TRY_ASSIGN(const std::string log_id, core::new_uuid_v4());
  AWF_TRY(db::execute(conn, kInsertLog, log_id, preview.source_hash, preview.source_org_id, ts,
                      summary_json(actual, expected, preview)));
  AWF_TRY(transaction.commit());
  if (indexes.rebuilt_any()) (void)db::reload_planner_statistics(conn);
  // The import may have changed the table sizes by orders of magnitude.
  (void)db::refresh_planner_statistics(conn);

  OnlineImportResult result;
  result.imported_households = preview.households;
  result.imported_people = preview.people;
  result.imported_contributions = contributions;
  result.imported_pledges = pledges;
  result.actual_contribution_total_cents = actual;
  result.expected_contribution_total_cents = expected;
  result.totals_match = actual == expected;
  result.unsupported_fields = std::move(preview.unsupported_fields);
  return result;
}

Result<OnlineImportResult> import_online_backup(AppState& state, const std::string& backup_json, bool replace) {
  AWF_TRY(access::require_unlocked(state));
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return import_online_backup_json(*db, backup_json, replace, state.clock());
}

}  // namespace awf::online_import
