#include <gtest/gtest.h>

#include <fstream>

#include "db/schema.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

TEST(Schema, FirstStartCreatesBothVersionsAndDefaultFunds) {
  TestApp app;
  EXPECT_TRUE(std::filesystem::exists(app.db_path()));
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM schema_migrations WHERE version IN (1, 2)"), 2);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM schema_migrations"), 2);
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

TEST(Schema, VersionOneFileGainsVersionTwoOnly) {
  TempDir dir;
  const auto path = dir.path() / "church.sqlite";
  {
    auto conn = db::Connection::open(path.string());
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch(db::kSchemaV1).ok());
    ASSERT_TRUE(conn->execute_batch("INSERT INTO schema_migrations VALUES (1, 'old');"
                                    "INSERT INTO funds VALUES ('f1', 'Building', 5);")
                    .ok());
  }
  TestApp app(path);
  EXPECT_EQ(app.text("SELECT group_concat(version || '=' || (applied_at = 'old')) FROM schema_migrations"),
            "1=1,2=0");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM funds"), 1);  // a non-empty table is never seeded
}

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

TEST(Schema, UnopenablePathReportsMessageAndPath) {
  TempDir dir;
  const auto blocker = dir.path() / "file";
  { std::ofstream(blocker) << "x"; }
  auto state = app::open_app_state(blocker / "data" / "church.sqlite", std::make_shared<core::SystemClock>());
  ASSERT_FALSE(state.ok());
  EXPECT_NE(state.error().find("Not a directory"), std::string::npos) << state.error();

  auto conn = db::Connection::open((dir.path() / "missing" / "x.sqlite").string());
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error(), "unable to open database file: " + (dir.path() / "missing" / "x.sqlite").string());
}

}  // namespace
}  // namespace awf::testing
