#include "db/planner.hpp"

#include <span>

namespace awf::db {
namespace {

constexpr const char* kChildKeyIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_contribution_audit_contribution ON contribution_audit(contribution_id)",
    "CREATE INDEX IF NOT EXISTS idx_contributions_pledge ON contributions(pledge_id)",
    "CREATE INDEX IF NOT EXISTS idx_contributions_fund ON contributions(fund_id)",
    "CREATE INDEX IF NOT EXISTS idx_members_household ON members(household_id)",
    "CREATE INDEX IF NOT EXISTS idx_pledges_fund ON pledges(fund_id)",
};

// The member list's giving totals read from the index alone; the gift list's pages come off
// its order without sorting every gift.
constexpr const char* kQueryIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_contributions_member_status_amount ON contributions(member_id, status, "
    "amount_cents)",
    "CREATE INDEX IF NOT EXISTS idx_contributions_gift_order ON contributions(gift_date, created_at)",
};

// analysis_limit keeps ANALYZE cheap on large files; the final ANALYZE of sqlite_schema makes
// the connection reload the statistics it has just been given. The fund index is counted whole:
// its first thousand entries all hold one fund, and from that sample the planner would walk the
// few funds and sort every gift rather than read the gift list's order index.
constexpr const char* kRefreshStatistics = R"SQL(PRAGMA analysis_limit = 1000;
ANALYZE;
PRAGMA analysis_limit = 0;
ANALYZE idx_contributions_fund;
INSERT INTO sqlite_stat1 (tbl, idx, stat)
SELECT 'contributions', 'idx_contributions_status', '1000000 500000'
WHERE NOT EXISTS (SELECT 1 FROM sqlite_stat1 WHERE idx = 'idx_contributions_status');
ANALYZE sqlite_schema;
)SQL";

}  // namespace

Status ensure_child_key_indexes(Connection& conn) {
  // One at a time: a file that lacks one of the tables still gains the other indexes.
  Status first_failure;
  for (const std::span<const char* const> list : {std::span<const char* const>(kChildKeyIndexes), std::span<const char* const>(kQueryIndexes)}) {
    for (const char* sql : list) {
      Status status = conn.execute_batch(sql);
      if (!status && first_failure) first_failure = std::move(status);
    }
  }
  return first_failure;
}

Status refresh_planner_statistics(Connection& conn) { return conn.execute_batch(kRefreshStatistics); }

}  // namespace awf::db
