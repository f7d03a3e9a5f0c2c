#include "db/schema.hpp"

#include <span>
#include <utility>

namespace awf::db {
namespace {

// The schema's foreign keys have no index on their child columns, so every pledge balance and
// every delete of a parent row (including each INSERT OR REPLACE of an import) would scan the
// child table.
constexpr const char* kChildKeyIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_contribution_audit_contribution ON contribution_audit(contribution_id)",
    // Leads with the fund, so it also serves the fund key; the one-year totals per fund then read
    // only their own range of this index.
    "CREATE INDEX IF NOT EXISTS idx_contributions_fund_totals ON contributions(fund_id, status, gift_date, "
    "amount_cents)",
    "CREATE INDEX IF NOT EXISTS idx_members_household ON members(household_id)",
    "CREATE INDEX IF NOT EXISTS idx_pledges_fund ON pledges(fund_id)",
};

// The member list's and the pledge balances' totals read from an index alone (the pledge one
// holds only the gifts given to a pledge, a tenth or so, and also serves the pledge key: a
// lookup by pledge_id = ? never needs a null); the member list comes off its name order and the
// gift list's pages off theirs, without sorting every row.
constexpr const char* kQueryIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_contributions_member_status_amount ON contributions(member_id, status, "
    "amount_cents)",
    "CREATE INDEX IF NOT EXISTS idx_contributions_gift_order ON contributions(gift_date, created_at)",
    "CREATE INDEX IF NOT EXISTS idx_contributions_pledge_status_amount ON contributions(pledge_id, status, "
    "amount_cents) WHERE pledge_id IS NOT NULL",
    "CREATE INDEX IF NOT EXISTS idx_members_name ON members(last_name, first_name)",
    // The audit list's newest rows come off the end of this index instead of a sort of them all.
    "CREATE INDEX IF NOT EXISTS idx_contribution_audit_created ON contribution_audit(created_at)",
};

// Indexes of earlier versions that a wider one above now covers; each would only slow every
// gift written.
constexpr const char* kRetiredIndexes[] = {
    "DROP INDEX IF EXISTS idx_contributions_fund",
    "DROP INDEX IF EXISTS idx_contributions_pledge",
};

}  // namespace

Status ensure_indexes(Connection& conn) {
  // One at a time: a file that lacks one of the tables still gains the other indexes.
  Status first_failure;
  for (const std::span<const char* const> list :
       {std::span<const char* const>(kRetiredIndexes), std::span<const char* const>(kChildKeyIndexes),
        std::span<const char* const>(kQueryIndexes)}) {
    for (const char* sql : list) {
      Status status = conn.execute_batch(sql);
      if (!status && first_failure) first_failure = std::move(status);
    }
  }
  return first_failure;
}

}  // namespace awf::db
