#include "db/planner.hpp"

namespace awf::db {
namespace {

constexpr const char* kChildKeyIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_contribution_audit_contribution ON contribution_audit(contribution_id)",
    "CREATE INDEX IF NOT EXISTS idx_contributions_pledge ON contributions(pledge_id)",
    "CREATE INDEX IF NOT EXISTS idx_contributions_fund ON contributions(fund_id)",
    "CREATE INDEX IF NOT EXISTS idx_members_household ON members(household_id)",
    "CREATE INDEX IF NOT EXISTS idx_pledges_fund ON pledges(fund_id)",
};

// analysis_limit keeps ANALYZE cheap on large files; the final ANALYZE of sqlite_schema makes
// the connection reload the statistics it has just been given.
constexpr const char* kRefreshStatistics = R"SQL(PRAGMA analysis_limit = 1000;
ANALYZE;
INSERT INTO sqlite_stat1 (tbl, idx, stat)
SELECT 'contributions', 'idx_contributions_status', '1000000 500000'
WHERE NOT EXISTS (SELECT 1 FROM sqlite_stat1 WHERE idx = 'idx_contributions_status');
ANALYZE sqlite_schema;
)SQL";

}  // namespace

Status ensure_child_key_indexes(Connection& conn) {
  // One at a time: a file that lacks one of the tables still gains the other indexes.
  Status first_failure;
  for (const char* sql : kChildKeyIndexes) {
    Status status = conn.execute_batch(sql);
    if (!status && first_failure) first_failure = std::move(status);
  }
  return first_failure;
}

Status refresh_planner_statistics(Connection& conn) { return conn.execute_batch(kRefreshStatistics); }

}  // namespace awf::db
