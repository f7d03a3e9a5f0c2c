/*
 * Checks how opening the app's database builds and upgrades its schema: which migration versions
 * are recorded, when the three default funds are seeded, which indexes exist, and what a failed or
 * unopenable start leaves and reports. Most tests first prepare a file through a bare
 * db::Connection, then open it through TestApp, which runs the program's own start path. They read
 * the outcome through TestApp's inspection connection with count and text. Scoped blocks order the
 * starts: the objects of an inner block close before the next TestApp opens the same file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/schema.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

TEST(Schema, FirstStartCreatesBothVersionsAndDefaultFunds) {
  TestApp app;
  EXPECT_TRUE(std::filesystem::exists(app.db_path()));
  // This count shows that both versions are present; the next one shows that no other version row
  // exists.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM schema_migrations WHERE version IN (1, 2)"), 2);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM schema_migrations"), 2);
  // Funds come back in sort_order and are joined as id:name:sort_order, so a wrong order, name or
  // position changes the string.
  EXPECT_EQ(app.text("SELECT group_concat(id || ':' || name || ':' || sort_order, ',') FROM "
                     "(SELECT * FROM funds ORDER BY sort_order)"),
            "fund_tithe:Tithes:0,fund_offering:Offerings:1,fund_missions:Missions:2");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='backup_import_log'"), 1);
  // applied_at is SQLite's own datetime('now') form.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM schema_migrations WHERE applied_at GLOB "
                      "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"),
            2);
}

TEST(Schema, SecondStartAddsNothing) {
  TempDir dir;
  const auto path = dir.path() / "data" / "church.sqlite";
  { TestApp first(path); }
  TestApp second(path);
  EXPECT_EQ(second.count("SELECT COUNT(*) FROM schema_migrations"), 2);
  EXPECT_EQ(second.count("SELECT COUNT(*) FROM funds"), 3);
}

// Indexes an earlier version made, which wider ones now cover, go at the next start.
TEST(Schema, NextStartDropsRetiredIndexes) {
  TempDir dir;
  const auto path = dir.path() / "church.sqlite";
  {
    TestApp first(path);
    // These two single-column indexes are recreated by hand, as a file from an earlier version
    // would hold them.
    ASSERT_TRUE(first.raw_db()
                    .execute_batch("CREATE INDEX idx_contributions_fund ON contributions(fund_id);"
                                   "CREATE INDEX idx_contributions_pledge ON contributions(pledge_id)")
                    .ok());
  }
  TestApp second(path);
  EXPECT_EQ(second.count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_contributions_fund', "
                         "'idx_contributions_pledge')"),
            0);
  // The wider index that covers the pledge lookups must still be present after the drops.
  EXPECT_EQ(second.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_contributions_pledge_status_amount'"),
            1);
}

// A seeding stopped after its first insert keeps none of them, so the next start seeds all three.
TEST(Schema, DefaultFundsArriveAllTogetherOrNotAtAll) {
  TempDir dir;
  const auto path = dir.path() / "church.sqlite";
  {
    auto conn = db::Connection::open(path.string());
    ASSERT_TRUE(conn.ok());
    // migrate here leaves the funds unseeded, so the trigger is in place before seeding runs. It
    // aborts only the third fund's insert, after the first two have succeeded.
    ASSERT_TRUE(db::migrate(*conn).ok());
    ASSERT_TRUE(conn->execute_batch("CREATE TRIGGER refuse_missions BEFORE INSERT ON funds "
                                    "WHEN NEW.id = 'fund_missions' BEGIN SELECT RAISE(ABORT, 'disk gone'); END;")
                    .ok());
    EXPECT_EQ(db::seed_default_funds(*conn).error(), "disk gone");
    // Dropping the trigger removes the obstacle, so the next start's seeding can succeed. The
    // expected three funds show that the two earlier inserts were not kept.
    ASSERT_TRUE(conn->execute_batch("DROP TRIGGER refuse_missions;").ok());
  }
  TestApp app(path);
  EXPECT_EQ(app.text("SELECT group_concat(id, ',') FROM (SELECT id FROM funds ORDER BY sort_order)"),
            "fund_tithe,fund_offering,fund_missions");
}

TEST(Schema, VersionOneFileGainsVersionTwoOnly) {
  TempDir dir;
  const auto path = dir.path() / "church.sqlite";
  {
    auto conn = db::Connection::open(path.string());
    ASSERT_TRUE(conn.ok());
    // Builds a file exactly as version 1 would leave it, with its own migration row and a single
    // non-default fund.
    ASSERT_TRUE(conn->execute_batch(db::kSchemaV1).ok());
    ASSERT_TRUE(conn->execute_batch("INSERT INTO schema_migrations VALUES (1, 'old');"
                                    "INSERT INTO funds VALUES ('f1', 'Building', 5);")
                    .ok());
  }
  TestApp app(path);
  // Each row prints version=1 while applied_at is still 'old'. "1=1,2=0" therefore means version 1
  // kept its original row and version 2 was added with a new time.
  EXPECT_EQ(app.text("SELECT group_concat(version || '=' || (applied_at = 'old')) FROM schema_migrations"), "1=1,2=0");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM funds"), 1);  // a non-empty table is never seeded
}

// A migrations table that exists but holds no rows runs only script 2. No members table appears,
// version 2 is the only one recorded, and the empty funds table is seeded with three funds.
TEST(Schema, EmptyMigrationsTableSkipsScriptOneButRunsTwo) {
  TempDir dir;
  const auto path = dir.path() / "church.sqlite";
  {
    auto conn = db::Connection::open(path.string());
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, "
                                    "applied_at TEXT NOT NULL); CREATE TABLE funds (id TEXT PRIMARY KEY, "
                                    "name TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0);")
                    .ok());
  }
  TestApp app(path);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='members'"), 0);
  EXPECT_EQ(app.text("SELECT group_concat(version) FROM schema_migrations"), "2");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM funds"), 3);
}

// A start that fails inside a script leaves no part of that script's version behind, and the
// next start, once the obstacle is gone, completes the schema. The obstacle is an index that
// holds the name of a table a script creates.
TEST(Schema, StartFailingInsideAScriptIsCompletedByTheNextStart) {
  // One case per script: the table whose creation is blocked, and the versions recorded after the
  // failed start.
  struct Case {
    const char* blocked_table;
    const char* versions_after_failure;  // group_concat of the recorded versions; "" for no table
  };
  const Case cases[] = {
      {"contributions", ""},       // script 1, after six of its tables
      {"backup_import_log", "1"},  // script 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked_table);
    TempDir dir;
    const auto path = dir.path() / "church.sqlite";
    auto conn = db::Connection::open(path.string());
    ASSERT_TRUE(conn.ok());
    const std::string block_sql =
        std::string("CREATE TABLE blocker (x); CREATE INDEX ") + c.blocked_table + " ON blocker(x);";
    ASSERT_TRUE(conn->execute_batch(block_sql).ok());

    // open_app_state is called directly because TestApp's constructor would throw instead of
    // returning the error.
    auto failed = app::open_app_state(path, std::make_shared<core::SystemClock>());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), std::string("there is already an index named ") + c.blocked_table);
    {
      // What the failed start left, read by statements that end before the drop below.
      auto tables = db::query_row(*conn,
                                  "SELECT COALESCE(group_concat(name), '') FROM (SELECT name FROM "
                                  "sqlite_master WHERE type = 'table' AND name <> 'blocker' ORDER BY name)");
      ASSERT_TRUE(tables.ok()) << tables.error();
      // An empty expectation means script 1 failed, so no table may remain besides blocker;
      // otherwise only the recorded versions are compared.
      if (*c.versions_after_failure == '\0') {
        EXPECT_EQ(tables->text(0).value(), "");  // not even schema_migrations
      } else {
        auto versions = db::query_row(*conn, "SELECT group_concat(version) FROM schema_migrations");
        ASSERT_TRUE(versions.ok()) << versions.error();
        EXPECT_EQ(versions->text(0).value(), c.versions_after_failure);
      }
    }
    // This connection was opened before the failed start and still sees the blocker; dropping its
    // index removes the obstacle.
    const Status dropped = conn->execute_batch(std::string("DROP INDEX ") + c.blocked_table);
    ASSERT_TRUE(dropped.ok()) << dropped.error();
    // This start must finish the scripts that are missing and repeat none of them.
    TestApp app(path);
    // Excluding blocker and sqlite_stat1 leaves just the tables that the scripts create.
    EXPECT_EQ(app.text("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT IN ('blocker', 'sqlite_stat1') ORDER BY name)"),
              "backup_import_log,church_profile,contribution_audit,contributions,funds,households,members,"
              "pledges,schema_migrations");
    // Indexes on blocker are filtered out by their SQL text, leaving only the program's own idx_
    // indexes.
    EXPECT_EQ(app.text("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                       "AND name LIKE 'idx_%' AND sql NOT LIKE '%blocker%' ORDER BY name)"),
              "idx_contribution_audit_contribution,idx_contribution_audit_created,idx_contributions_date,idx_"
              "contributions_fund_totals,"
              "idx_contributions_gift_order,idx_contributions_member,idx_contributions_member_status_amount,"
              "idx_contributions_pledge_status_amount,idx_contributions_status,"
              "idx_members_household,idx_members_name,idx_pledges_fund,idx_pledges_member");
    EXPECT_EQ(app.text("SELECT group_concat(version) FROM (SELECT version FROM schema_migrations ORDER BY 1)"), "1,2");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM funds"), 3);
    // Setting up and unlocking, then listing members, shows the completed file works through the
    // commands and not only in sqlite_master.
    app.setup_and_unlock();  // and the file is usable
    EXPECT_EQ(app.ok("list_members").size(), 0u);
  }
}

// Child columns of single-column foreign keys that no index leads with.
constexpr const char* kUnindexedChildKeys = R"SQL(
SELECT group_concat(m.name || '.' || fk."from", ' ')
FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS fk
WHERE m.type = 'table'
  AND NOT EXISTS (
    SELECT 1 FROM pragma_index_list(m.name) AS il, pragma_index_info(il.name) AS ii
    WHERE ii.seqno = 0 AND ii.name = fk."from")
)SQL";

TEST(Schema, EveryForeignKeyChildColumnIsIndexed) {
  TestApp app;
  auto stmt = db::query_row(app.raw_db(), kUnindexedChildKeys);
  ASSERT_TRUE(stmt.ok()) << stmt.error();
  // group_concat over no rows is NULL, so a NULL result means every foreign key's child column
  // leads some index. Any other result names each table.column pair that does not, and is shown on
  // failure.
  EXPECT_EQ(stmt->column_type(0), SQLITE_NULL) << stmt->text(0).value();
  // The extra indexes add no migration row.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM schema_migrations"), 2);
}

TEST(Schema, UnopenablePathReportsMessageAndPath) {
  TempDir dir;
  const auto blocker = dir.path() / "file";
  { std::ofstream(blocker) << "x"; }
  // A regular file stands where the data folder must be created, so the start fails with the
  // system's "Not a directory" text.
  auto state = app::open_app_state(blocker / "data" / "church.sqlite", std::make_shared<core::SystemClock>());
  ASSERT_FALSE(state.ok());
  EXPECT_NE(state.error().find("Not a directory"), std::string::npos) << state.error();

  // Open does not create a missing parent folder. Its error is SQLite's message followed by the
  // path.
  auto conn = db::Connection::open((dir.path() / "missing" / "x.sqlite").string());
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error(), "unable to open database file: " + (dir.path() / "missing" / "x.sqlite").string());
}

}  // namespace
}  // namespace awf::testing
