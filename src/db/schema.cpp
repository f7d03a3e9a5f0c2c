/*
 * Creates and upgrades the database schema and seeds the default funds. migrate turns foreign keys
 * on outside any transaction, then probes for schema_migrations: without it the version 1 script
 * runs. It then reads the highest recorded version and runs the version 2 script when that is
 * below 2. apply_version runs each script and inserts its version row inside one Transaction.
 * seed_default_funds counts the funds inside its own transaction and inserts the three defaults
 * only into an empty table.
 */
#include "db/schema.hpp"

#include <array>

#include "db/transaction.hpp"

namespace awf::db {

// Every CREATE uses IF NOT EXISTS, so the script also runs against a file that already holds some
// of these tables; church_profile's CHECK (id = 1) allows at most one row.
const char* const kSchemaV1 = R"SQL(PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS schema_migrations (
  version INTEGER PRIMARY KEY,
  applied_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS church_profile (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL,
  admin_pin_hash TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS households (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS members (
  id TEXT PRIMARY KEY,
  household_id TEXT REFERENCES households(id) ON DELETE SET NULL,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  email TEXT,
  phone TEXT,
  active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS funds (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS pledges (
  id TEXT PRIMARY KEY,
  member_id TEXT NOT NULL REFERENCES members(id),
  fund_id TEXT NOT NULL REFERENCES funds(id),
  label TEXT NOT NULL,
  target_cents INTEGER NOT NULL CHECK (target_cents > 0),
  start_date TEXT NOT NULL,
  end_date TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS contributions (
  id TEXT PRIMARY KEY,
  member_id TEXT NOT NULL REFERENCES members(id),
  fund_id TEXT NOT NULL REFERENCES funds(id),
  pledge_id TEXT REFERENCES pledges(id) ON DELETE SET NULL,
  amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
  gift_date TEXT NOT NULL,
  method TEXT NOT NULL DEFAULT 'CASH',
  memo TEXT,
  status TEXT NOT NULL DEFAULT 'POSTED' CHECK (status IN ('POSTED', 'VOIDED')),
  voided_at TEXT,
  void_reason TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS contribution_audit (
  id TEXT PRIMARY KEY,
  contribution_id TEXT NOT NULL REFERENCES contributions(id),
  action TEXT NOT NULL,
  actor TEXT NOT NULL,
  detail_json TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_contributions_member ON contributions(member_id);
CREATE INDEX IF NOT EXISTS idx_contributions_date ON contributions(gift_date);
CREATE INDEX IF NOT EXISTS idx_contributions_status ON contributions(status);
CREATE INDEX IF NOT EXISTS idx_pledges_member ON pledges(member_id);
)SQL";

// The UNIQUE source_hash lets each source be logged once: a second insert with the same hash
// fails.
const char* const kSchemaV2 = R"SQL(CREATE TABLE IF NOT EXISTS backup_import_log (
  id TEXT PRIMARY KEY,
  source_kind TEXT NOT NULL,
  source_hash TEXT NOT NULL UNIQUE,
  source_org_id TEXT,
  imported_at TEXT NOT NULL,
  summary_json TEXT NOT NULL
);
)SQL";

namespace {

constexpr const char* kForeignKeysOn = "PRAGMA foreign_keys = ON;";
constexpr const char* kProbeMigrations = "SELECT 1 FROM sqlite_master WHERE type='table' AND name='schema_migrations'";
// MAX over no rows is NULL, so COALESCE turns an empty table into version 0.
constexpr const char* kReadVersion = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";
constexpr const char* kRecordV1 = "INSERT INTO schema_migrations (version, applied_at) VALUES (1, datetime('now'))";
constexpr const char* kRecordV2 = "INSERT INTO schema_migrations (version, applied_at) VALUES (2, datetime('now'))";
constexpr const char* kCountFunds = "SELECT COUNT(*) FROM funds";
// The execute call binds id, name and sort_order in that order to ?1, ?2 and ?3.
constexpr const char* kInsertFund = "INSERT INTO funds (id, name, sort_order) VALUES (?1, ?2, ?3)";

struct DefaultFund {
  const char* id;
  const char* name;
  std::int64_t sort_order;
};
// The sort_order values 0, 1 and 2 list the defaults as Tithes, Offerings, Missions.
constexpr std::array<DefaultFund, 3> kDefaultFunds{{
    {"fund_tithe", "Tithes", 0},
    {"fund_offering", "Offerings", 1},
    {"fund_missions", "Missions", 2},
}};

// A script and its version row commit together, so a file holds a version only when it holds
// all of it; a start stopped halfway leaves the file as it was and the next start begins again.
Status apply_version(Connection& conn, const char* script, const char* record_version) {
  // Any AWF_TRY below returns early, and the Transaction's destructor then rolls back the script
  // and its version row together.
  AWF_TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  AWF_TRY(conn.execute_batch(script));
  AWF_TRY(execute(conn, record_version));
  return tx.commit();
}

}  // namespace

// A row comes back only when the table exists, so step() gives true for an existing table and
// false otherwise.
Result<bool> probe_schema_migrations(Connection& conn) {
  AWF_TRY_ASSIGN(Statement stmt, conn.prepare(kProbeMigrations));
  return stmt.step();
}

// Column 0 holds the highest version recorded, or 0 for an empty table.
Result<std::int64_t> read_schema_version(Connection& conn) {
  AWF_TRY_ASSIGN(Statement stmt, query_row(conn, kReadVersion));
  return stmt.int64(0);
}

Status migrate(Connection& conn) {
  AWF_TRY(conn.execute_batch(kForeignKeysOn));
  AWF_TRY_ASSIGN(bool has_migrations, probe_schema_migrations(conn));
  // A fresh file gets version 1 here, reads back 1 below and so gets version 2 too; a file at
  // version 2 skips both.
  if (!has_migrations) AWF_TRY(apply_version(conn, kSchemaV1, kRecordV1));
  // An unreadable version counts as 0, so version 2 is (re)applied.
  const Result<std::int64_t> version = read_schema_version(conn);
  const std::int64_t current = version.ok() ? version.value() : 0;
  if (current < 2) AWF_TRY(apply_version(conn, kSchemaV2, kRecordV2));
  return {};
}

// The count and the inserts share one transaction, so the decision to seed holds for the rows
// written.
Status seed_default_funds(Connection& conn) {
  // All three or none: a table holding any fund is never seeded again, so a start stopped
  // between two inserts would keep the church short of funds for good.
  AWF_TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  {
    AWF_TRY_ASSIGN(Statement count_stmt, query_row(conn, kCountFunds));
    AWF_TRY_ASSIGN(std::int64_t count, count_stmt.int64(0));
    // A table already holding funds commits the empty transaction, which only ends it.
    if (count > 0) return tx.commit();
  }
  for (const DefaultFund& fund : kDefaultFunds) {
    AWF_TRY(execute(conn, kInsertFund, fund.id, fund.name, fund.sort_order));
  }
  return tx.commit();
}

}  // namespace awf::db
