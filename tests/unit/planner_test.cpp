/*
 * Checks SQLite's query plans and the planner statistics kept in sqlite_stat1. query_plan reads
 * EXPLAIN QUERY PLAN details, so tests can require that member, pledge, gift-list, fund-total and
 * audit queries use their intended indexes with no TEMP B-TREE sort. This is checked both on a
 * fresh file and after kFill writes church-sized data and the app starts again. Further tests fix
 * when statistics count as stale, show that one refresh makes them current, and show that a start
 * with nothing to analyse leaves the file's bytes unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "commands/contribution_lists.hpp"
#include "commands/members.hpp"
#include "core/sha256.hpp"
#include "db/planner.hpp"
#include "reports/financial_summary.hpp"
#include "reports/pledges.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

TEST(Planner, StatusIndexIsKnownToHaveTwoValuesOnAFreshFile) {
  TestApp app;
  // In a sqlite_stat1 row the first number is the table's row estimate and the second the average
  // rows per status value; 1000000 over 500000 says two distinct values before any gift exists.
  EXPECT_EQ(app.text("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_contributions_status'"), "1000000 500000");
}

std::string query_plan(db::Connection& conn, const std::string& sql) {
  // Column 3 of each EXPLAIN QUERY PLAN row is its detail text, added one line per row. A prepare
  // failure is returned as text, so the substring checks fail and show it.
  auto stmt = conn.prepare("EXPLAIN QUERY PLAN " + sql);
  if (!stmt) return "prepare failed: " + stmt.error();
  std::string plan;
  while (stmt->step().value()) plan += stmt->text(3).value() + "\n";
  return plan;
}

void expect_child_indexes_used(db::Connection& conn) {
  const std::string members = query_plan(conn, commands::kListMembers);
  EXPECT_THAT(members,
              ::testing::HasSubstr(
                  "SEARCH c USING COVERING INDEX idx_contributions_member_status_amount (member_id=? AND status=?)"));
  // In name order off the name index, not sorted afterwards.
  EXPECT_THAT(members, ::testing::HasSubstr("SCAN m USING INDEX idx_members_name"));
  // A TEMP B-TREE step would mean SQLite sorts the rows itself rather than reading them in index
  // order.
  EXPECT_THAT(members, ::testing::Not(::testing::HasSubstr("TEMP B-TREE")));
  EXPECT_THAT(query_plan(conn, reports::kPledgeBalances),
              ::testing::HasSubstr(
                  "SEARCH c USING COVERING INDEX idx_contributions_pledge_status_amount (pledge_id=? AND status=?)"));
  // The lookup a deleted pledge makes of its gifts (its key's ON DELETE SET NULL).
  EXPECT_THAT(query_plan(conn, "UPDATE contributions SET pledge_id = NULL WHERE pledge_id = ?1"),
              ::testing::HasSubstr("SEARCH contributions USING COVERING INDEX idx_contributions_pledge_status_amount "
                                   "(pledge_id=?)"));
}

// Church-sized data written straight into the file: 2k members, 200 pledges, 40k gifts of
// which a tenth are voided, each with its audit row.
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
INSERT INTO contribution_audit (id, contribution_id, action, actor, detail_json, created_at)
  SELECT 'a' || id, id, 'CREATE', 'admin', '{}', '2026-02-01T00:00:' || substr(id, 2) FROM contributions;
)SQL";

TEST(Planner, MemberAndPledgeTotalsUseTheirIndexesFreshAndFilled) {
  TempDir dir;
  const auto path = dir.path() / "church.sqlite";
  {
    TestApp fresh(path);
    SCOPED_TRACE("fresh file");
    // The fresh file is checked first, then kFill is written through the raw connection before
    // this app closes, so the next app opens the filled file.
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
  // A year's totals read each fund's own range of one index; the audit list its newest entries.
  EXPECT_THAT(query_plan(**conn, reports::kFundTotals),
              ::testing::HasSubstr("SEARCH c USING COVERING INDEX idx_contributions_fund_totals (fund_id=? AND "
                                   "status=? AND gift_date>? AND gift_date<?)"));
  const std::string audit = query_plan(**conn, commands::kListAudit);
  EXPECT_THAT(audit, ::testing::HasSubstr("SCAN contribution_audit USING INDEX idx_contribution_audit_created"));
  EXPECT_THAT(audit, ::testing::Not(::testing::HasSubstr("TEMP B-TREE")));
}

// Hashes the whole file read as raw bytes, so any change to the file, not only to its rows, alters
// the result.
std::string file_sha256(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  core::Sha256 sha;
  sha.update(bytes);
  return sha.hex_digest();
}

// Writes n members straight into the file, ids after those already there.
std::string add_members_sql(int n) {
  return "INSERT INTO members (id, first_name, last_name, created_at, updated_at) "
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(n) + ") SELECT 'x' || ((SELECT COUNT(*) FROM members) + i), 'F', 'L', 't', 't' FROM n;";
}

TEST(Planner, StartWithNothingToDoLeavesTheFileByteIdentical) {
  struct Case {
    const char* name;
    const char* fill;  // written between the first and the second start
  };
  const Case cases[] = {
      {"fresh file", ""},
      {"a few rows",
       "INSERT INTO households VALUES ('h1', 'Smith', 't', 't');"
       "INSERT INTO members (id, household_id, first_name, last_name, created_at, updated_at) "
       "VALUES ('m1', 'h1', 'Ann', 'Smith', 't', 't');"},
      {"church-sized", kFill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir.path() / "church.sqlite";
    {
      TestApp first(path);
      ASSERT_TRUE(first.raw_db().execute_batch(c.fill).ok());
    }
    { TestApp second(path); }  // analyses what the fill changed
    // The hash is taken after the second start has analysed the fill, so only the third start is
    // compared; it should find the statistics current and write nothing.
    const std::string before = file_sha256(path);
    { TestApp third(path); }
    EXPECT_EQ(file_sha256(path), before);
  }
}

// Each case starts from a file analysed with 100 members and changes it by `change`.
TEST(Planner, StatisticsAreStaleOnlyWhenMissingOrFarFromTheRowCounts) {
  struct Case {
    const char* name;
    std::string change;
    bool stale;
  };
  // From 100 analysed members, growth to 400 (fourfold) or shrinking to 25 (a quarter) stays
  // current. These are stale: 401 or 24 rows, an emptied table, a first row in an empty table, a
  // missing statistics table or row, or an index with no row yet.
  const Case cases[] = {
      {"unchanged", "", false},
      {"no statistics table", "DROP TABLE sqlite_stat1;", true},
      {"no status row", "DELETE FROM sqlite_stat1 WHERE idx = 'idx_contributions_status';", true},
      {"an index added since", "CREATE INDEX idx_members_email ON members(email);", true},
      {"first row of an empty table", "INSERT INTO households VALUES ('h1', 'Smith', 't', 't');", true},
      {"grown fourfold", add_members_sql(300), false},
      {"grown beyond fourfold", add_members_sql(301), true},
      {"shrunk to a quarter", "DELETE FROM members WHERE rowid > 25;", false},
      {"shrunk below a quarter", "DELETE FROM members WHERE rowid > 24;", true},
      {"emptied", "DELETE FROM members;", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    db::Connection& conn = app.raw_db();
    ASSERT_TRUE(conn.execute_batch(add_members_sql(100)).ok());
    ASSERT_TRUE(db::refresh_planner_statistics(conn).ok());
    ASSERT_EQ(db::planner_statistics_stale(conn).value(), false);
    ASSERT_TRUE(conn.execute_batch(c.change).ok());
    auto stale = db::planner_statistics_stale(conn);
    ASSERT_TRUE(stale.ok()) << stale.error();
    EXPECT_EQ(*stale, c.stale);
    if (!c.stale) continue;
    ASSERT_TRUE(db::refresh_planner_statistics(conn).ok());
    EXPECT_EQ(db::planner_statistics_stale(conn).value(), false);  // one refresh makes them current
  }
}

// A bounded ANALYZE only estimates large tables; its estimates must not look stale at once,
// or every start would analyse again.
TEST(Planner, AnalysedLargeTablesAreCurrent) {
  // All four sizes are above 1000 gifts. Random ids and a memo on every third row give the rows
  // uneven contents.
  for (const int gifts : {1001, 1500, 5000, 40000}) {
    SCOPED_TRACE(gifts);
    TestApp app;
    db::Connection& conn = app.raw_db();
    ASSERT_TRUE(
        conn.execute_batch("INSERT INTO members (id, first_name, last_name, created_at, updated_at) "
                           "VALUES ('m1', 'F', 'L', 't', 't');"
                           "INSERT INTO contributions (id, member_id, fund_id, amount_cents, gift_date, memo, "
                           "created_at, updated_at) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < " +
                           std::to_string(gifts) +
                           ") SELECT lower(hex(randomblob(16))), 'm1', 'fund_tithe', 100, '2026-02-01', "
                           "CASE WHEN i % 3 = 0 THEN hex(randomblob(40)) END, 't', 't' FROM n;")
            .ok());
    // Freshly filled tables start stale, so what is tested is that the refresh leaves them
    // current.
    ASSERT_TRUE(db::planner_statistics_stale(conn).value());
    ASSERT_TRUE(db::refresh_planner_statistics(conn).ok());
    EXPECT_FALSE(db::planner_statistics_stale(conn).value());
  }
}

}  // namespace
}  // namespace awf::testing
