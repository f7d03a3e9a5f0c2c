#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/contribution_lists.hpp"
#include "commands/members.hpp"
#include "reports/pledges.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

// Child columns of single-column foreign keys that no index leads with.
constexpr const char* kUnindexedChildKeys = R"SQL(
SELECT group_concat(m.name || '.' || fk."from", ' ')
FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS fk
WHERE m.type = 'table'
  AND NOT EXISTS (
    SELECT 1 FROM pragma_index_list(m.name) AS il, pragma_index_info(il.name) AS ii
    WHERE ii.seqno = 0 AND ii.name = fk."from")
)SQL";

TEST(Planner, EveryForeignKeyChildColumnIsIndexed) {
  TestApp app;
  auto stmt = db::query_row(app.raw_db(), kUnindexedChildKeys);
  ASSERT_TRUE(stmt.ok()) << stmt.error();
  EXPECT_EQ(stmt->column_type(0), SQLITE_NULL) << stmt->text(0).value();
  // The extra indexes add no migration row.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM schema_migrations"), 2);
}

TEST(Planner, StatusIndexIsKnownToHaveTwoValuesOnAFreshFile) {
  TestApp app;
  EXPECT_EQ(app.text("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_contributions_status'"), "1000000 500000");
}

std::string query_plan(db::Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare("EXPLAIN QUERY PLAN " + sql);
  if (!stmt) return "prepare failed: " + stmt.error();
  std::string plan;
  while (stmt->step().value()) plan += stmt->text(3).value() + "\n";
  return plan;
}

void expect_child_indexes_used(db::Connection& conn) {
  EXPECT_THAT(query_plan(conn, commands::kListMembers),
              ::testing::HasSubstr(
                  "SEARCH c USING COVERING INDEX idx_contributions_member_status_amount (member_id=? AND status=?)"));
  EXPECT_THAT(query_plan(conn, reports::kPledgeBalances),
              ::testing::HasSubstr("SEARCH c USING INDEX idx_contributions_pledge (pledge_id=?)"));
}

// Church-sized data written straight into the file: 2k members, 200 pledges, 40k gifts of
// which a tenth are voided.
constexpr const char* kFill = R"SQL(
INSERT INTO members (id, first_name, last_name, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
  SELECT 'm' || i, 'F' || i, 'L' || (i % 300), 't', 't' FROM n;
INSERT INTO pledges (id, member_id, fund_id, label, target_cents, start_date, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
  SELECT 'p' || i, 'm' || i, 'fund_tithe', 'Pledge', 100000, '2026-01-01', 't', 't' FROM n;
INSERT INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, status, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)
  SELECT 'c' || i, 'm' || (1 + i % 2000), 'fund_offering', CASE WHEN i % 7 = 0 THEN 'p' || (1 + i % 200) END,
         100 + i % 900, '2026-02-01', CASE WHEN i % 10 = 0 THEN 'VOIDED' ELSE 'POSTED' END, 't', 't' FROM n;
)SQL";

TEST(Planner, MemberAndPledgeTotalsUseTheirIndexesFreshAndFilled) {
  TempDir dir;
  const auto path = dir.path() / "church.sqlite";
  {
    TestApp fresh(path);
    SCOPED_TRACE("fresh file");
    expect_child_indexes_used(fresh.state().lock_db().value().operator*());
    ASSERT_TRUE(fresh.raw_db().execute_batch(kFill).ok());
  }
  TestApp filled(path);  // the next start analyses the filled file
  SCOPED_TRACE("filled file");
  auto conn = filled.state().lock_db();
  ASSERT_TRUE(conn.ok());
  expect_child_indexes_used(**conn);
  // A page of the gift list reads the order index instead of sorting every gift.
  const std::string gifts = query_plan(**conn, commands::kListContributions);
  EXPECT_THAT(gifts, ::testing::HasSubstr("SCAN c USING INDEX idx_contributions_gift_order"));
  EXPECT_THAT(gifts, ::testing::Not(::testing::HasSubstr("TEMP B-TREE")));
}

}  // namespace
}  // namespace awf::testing
