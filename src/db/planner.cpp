#include "db/planner.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace awf::db {
namespace {

// analysis_limit keeps ANALYZE cheap on large files. The fund index is counted whole: its first
// thousand entries all hold one fund, and from that sample the planner would walk the few funds
// and sort every gift rather than read the gift list's order index.
constexpr const char* kAnalyze =
    "PRAGMA analysis_limit = 1000; ANALYZE; PRAGMA analysis_limit = 0; ANALYZE idx_contributions_fund_totals;";
constexpr const char* kInsertAssumedStatus =
    "INSERT INTO sqlite_stat1 (tbl, idx, stat) SELECT 'contributions', 'idx_contributions_status', ?1 "
    "WHERE NOT EXISTS (SELECT 1 FROM sqlite_stat1 WHERE idx = 'idx_contributions_status')";
// Makes the connection reload the statistics it has just been given.
constexpr const char* kReloadStatistics = "ANALYZE sqlite_schema;";

constexpr const char* kStatisticsExist = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'";
constexpr const char* kStatusStatisticsExist = "SELECT 1 FROM sqlite_stat1 WHERE idx = 'idx_contributions_status'";
// An index added since the last ANALYZE, on a table whose other indexes were counted: left
// without its own row the planner would guess its selectivity. Partial indexes are left out, as
// ANALYZE writes no row for one that holds no entries.
constexpr const char* kUncountedIndexExists = R"SQL(SELECT 1 FROM sqlite_master AS m
WHERE m.type = 'index' AND m.sql IS NOT NULL AND m.sql NOT LIKE '% WHERE %'
  AND NOT EXISTS (SELECT 1 FROM sqlite_stat1 AS s WHERE s.idx = m.name)
  AND EXISTS (SELECT 1 FROM sqlite_stat1 AS s WHERE s.tbl = m.tbl_name AND s.idx IS NOT NULL AND s.stat <> ?1))SQL";
// Each table with the row count its statistics record (the first number of a stat text; the
// largest over its indexes, as a bounded ANALYZE estimates each index separately), NULL when
// none. The assumed status row records no count: it is only written for an empty table.
constexpr const char* kRecordedRowCounts = R"SQL(SELECT m.name,
  (SELECT MAX(CAST(s.stat AS INTEGER)) FROM sqlite_stat1 AS s WHERE s.tbl = m.name AND s.stat <> ?1)
FROM sqlite_master AS m
WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\_%' ESCAPE '\')SQL";

// A bounded ANALYZE estimates a large table's rows to within about a tenth, far inside this
// factor, so a file analysed once is not analysed again until a table has really grown or
// shrunk; smaller changes do not move the plans.
constexpr std::int64_t kStaleFactor = 4;

struct RecordedCount {
  std::string table;
  std::int64_t rows;  // 0 when the statistics record nothing for the table
};

Result<std::vector<RecordedCount>> recorded_row_counts(Connection& conn) {
  AWF_TRY_ASSIGN(Statement stmt, conn.prepare(kRecordedRowCounts));
  AWF_TRY(stmt.bind_all(std::string_view(kAssumedStatusStatistics)));
  std::vector<RecordedCount> counts;
  for (;;) {
    AWF_TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) return counts;
    AWF_TRY_ASSIGN(std::string table, stmt.text(0));
    std::int64_t rows = 0;
    if (stmt.column_type(1) != SQLITE_NULL) {
      AWF_TRY_ASSIGN(rows, stmt.int64(1));
    }
    counts.push_back({std::move(table), rows});
  }
}

bool far_apart(std::int64_t recorded, std::int64_t current) {
  // Clamped, as a hand-edited stat text can record any number.
  constexpr std::int64_t kMaxCount = std::numeric_limits<std::int64_t>::max() / kStaleFactor;
  recorded = std::clamp<std::int64_t>(recorded, 0, kMaxCount);
  current = std::clamp<std::int64_t>(current, 0, kMaxCount);
  return current > recorded * kStaleFactor || recorded > current * kStaleFactor;
}

}  // namespace

Result<bool> planner_statistics_exist(Connection& conn) {
  AWF_TRY_ASSIGN(Statement exists, conn.prepare(kStatisticsExist));
  return exists.step();
}

Result<bool> planner_statistics_stale(Connection& conn) {
  AWF_TRY_ASSIGN(const bool has_statistics, planner_statistics_exist(conn));
  if (!has_statistics) return true;
  AWF_TRY_ASSIGN(Statement status, conn.prepare(kStatusStatisticsExist));
  AWF_TRY_ASSIGN(const bool has_status, status.step());
  if (!has_status) return true;
  {
    AWF_TRY_ASSIGN(Statement uncounted, conn.prepare(kUncountedIndexExists));
    AWF_TRY(uncounted.bind_all(std::string_view(kAssumedStatusStatistics)));
    AWF_TRY_ASSIGN(const bool has_uncounted, uncounted.step());
    if (has_uncounted) return true;
  }
  AWF_TRY_ASSIGN(const std::vector<RecordedCount> recorded, recorded_row_counts(conn));
  for (const RecordedCount& table : recorded) {
    AWF_TRY_ASSIGN(const std::int64_t rows, table_row_count(conn, table.table));
    if (far_apart(table.rows, rows)) return true;
  }
  return false;
}

Status refresh_planner_statistics(Connection& conn) {
  // A probe that fails says nothing about the statistics: analyse, as a file without them would.
  const Result<bool> stale = planner_statistics_stale(conn);
  if (stale.ok() && !stale.value()) return {};
  AWF_TRY(conn.execute_batch(kAnalyze));
  AWF_TRY(execute(conn, kInsertAssumedStatus, std::string_view(kAssumedStatusStatistics)));
  return reload_planner_statistics(conn);
}

Status reload_planner_statistics(Connection& conn) { return conn.execute_batch(kReloadStatistics); }

}  // namespace awf::db
