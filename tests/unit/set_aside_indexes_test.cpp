/*
 * Tests db::SetAsideIndexes, which inside a transaction removes a table's indexes except those of
 * its primary key and UNIQUE constraints, and later rebuilds them. The fixture inserts 200 members
 * and 3000 contributions, adds an extra UNIQUE index, refreshes planner statistics and snapshots
 * the schema with those statistics. Each test then compares dump_schema with that snapshot after a
 * restore and commit, or after a rollback.
 */
#include "db/set_aside_indexes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "db/planner.hpp"
#include "db/transaction.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

// Enough gifts for a bounded ANALYZE to record statistics for every gift index.
constexpr const char* kGifts = R"SQL(
INSERT INTO members (id, first_name, last_name, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
  SELECT 'm' || i, 'F' || i, 'L' || (i % 17), 't', 't' FROM n;
INSERT INTO contributions (id, member_id, fund_id, amount_cents, gift_date, status, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
  SELECT 'c' || i, 'm' || (1 + i % 200), 'fund_tithe', 100 + i % 900, '2026-02-' || printf('%02d', 1 + i % 28),
         CASE WHEN i % 10 = 0 THEN 'VOIDED' ELSE 'POSTED' END, 't', 't' FROM n;
CREATE UNIQUE INDEX extra_unique_memo ON contributions(id, memo);
)SQL";

// Counts every index on the table, including SQLite's automatic primary-key index.
std::int64_t index_count(TestApp& app, const char* table) {
  return app.count(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = '") + table +
                   "'");
}

class SetAsideIndexesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.exec(kGifts);
    // The statistics must exist before the snapshot, so a restore that failed to bring back
    // sqlite_stat1 rows would show in the comparison.
    ASSERT_TRUE(db::refresh_planner_statistics(app.raw_db()).ok());
    before = app.dump_schema();
    // More than the two key indexes must exist; otherwise setting the table aside would remove
    // nothing the tests could observe.
    ASSERT_GT(index_count(app, "contributions"), 3);
  }

  TestApp app;
  std::string before;
};

TEST_F(SetAsideIndexesTest, KeepsKeysWhileAsideAndRebuildsIndexesAndStatisticsAsTheyWere) {
  db::Connection& conn = app.raw_db();
  auto tx = db::Transaction::begin(conn);
  ASSERT_TRUE(tx.ok()) << tx.error();
  db::SetAsideIndexes indexes(conn);
  ASSERT_TRUE(indexes.set_aside("contributions").ok());
  ASSERT_TRUE(indexes.set_aside("contributions").ok());  // a second call changes nothing
  // Only the primary key's index and the UNIQUE one stay, and they still refuse a duplicate.
  EXPECT_EQ(app.text("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                     "AND tbl_name = 'contributions' ORDER BY name)"),
            "extra_unique_memo sqlite_autoindex_contributions_1");
  // Gift c1 already exists, so the insert must fail on the primary key that is kept while the
  // other indexes are aside.
  EXPECT_FALSE(conn.execute_batch("INSERT INTO contributions (id, member_id, fund_id, amount_cents, gift_date, "
                                  "created_at, updated_at) VALUES ('c1', 'm1', 'fund_tithe', 5, 'd', 't', 't')")
                   .ok());
  // Nothing is rebuilt until restore, so rebuilt_any stays false while the indexes are aside.
  EXPECT_FALSE(indexes.rebuilt_any());

  ASSERT_TRUE(indexes.restore("contributions").ok());
  // A second restore is a no-op, as the second set_aside was.
  ASSERT_TRUE(indexes.restore("contributions").ok());
  EXPECT_TRUE(indexes.rebuilt_any());
  ASSERT_TRUE(tx->commit().ok());
  // Equal dumps show that the indexes came back with the same SQL and the same sqlite_stat1 rows.
  EXPECT_EQ(app.dump_schema(), before);
}

TEST_F(SetAsideIndexesTest, RollbackBringsTheIndexesBack) {
  db::Connection& conn = app.raw_db();
  {
    auto tx = db::Transaction::begin(conn);
    ASSERT_TRUE(tx.ok()) << tx.error();
    db::SetAsideIndexes indexes(conn);
    ASSERT_TRUE(indexes.set_aside("contributions").ok());
    ASSERT_TRUE(indexes.set_aside("members").ok());
  }
  EXPECT_EQ(app.dump_schema(), before);
}

TEST_F(SetAsideIndexesTest, SetsATableAsideOnlyForAWriteOfManyOfItsRows) {
  struct Case {
    std::int64_t changed;
    std::int64_t after;
    bool aside;
  };
  constexpr std::int64_t kMin = db::SetAsideIndexes::kMinRows;
  // The cases bound the rule. Fewer than kMin changed rows never set the table aside. kMin of
  // 4·kMin does, but kMin of 4·kMin+4 does not, so about a quarter of the rows must change.
  // 10·kMin of kMin does.
  const Case cases[] = {
      {kMin - 1, kMin - 1, false}, {kMin, kMin, true},      {kMin, 4 * kMin, true},
      {kMin, 4 * kMin + 4, false}, {10 * kMin, kMin, true},  // a replace deletes more rows than it writes
  };
  const std::int64_t all = index_count(app, "contributions");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.changed) + " of " + std::to_string(c.after));
    db::Connection& conn = app.raw_db();
    auto tx = db::Transaction::begin(conn);
    ASSERT_TRUE(tx.ok()) << tx.error();
    db::SetAsideIndexes indexes(conn);
    ASSERT_TRUE(indexes.set_aside_for("contributions", c.changed, c.after).ok());
    // Two indexes stay when the table is aside: the primary key's automatic index and
    // extra_unique_memo.
    EXPECT_EQ(index_count(app, "contributions"), c.aside ? 2 : all);
    // restore_all brings back every table set aside by this object, here just contributions.
    ASSERT_TRUE(indexes.restore_all().ok());
    EXPECT_EQ(index_count(app, "contributions"), all);
  }
}

}  // namespace
}  // namespace awf::testing
