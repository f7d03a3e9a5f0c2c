#include <gtest/gtest.h>

#include "db/bulk_write.hpp"
#include "db/transaction.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

std::int64_t setting(db::Connection& conn, const char* pragma) {
  auto stmt = db::query_row(conn, std::string("PRAGMA ") + pragma);
  EXPECT_TRUE(stmt.ok()) << stmt.error();
  return stmt.ok() ? stmt->int64(0).value() : -1;
}

TEST(BulkWriteSettings, HoldStatementJournalsInMemoryAndRestoreTheConnectionsOwnSettings) {
  TempDir dir;
  auto conn = db::Connection::open((dir.path() / "bulk.sqlite").string());
  ASSERT_TRUE(conn.ok()) << conn.error();
  ASSERT_TRUE(conn->execute_batch("PRAGMA temp_store = FILE; PRAGMA cache_size = -3000").ok());
  {
    const db::BulkWriteSettings bulk(*conn);
    EXPECT_EQ(setting(*conn, "temp_store"), 2);  // MEMORY
    EXPECT_EQ(setting(*conn, "cache_size"), db::BulkWriteSettings::kCacheSize);
    // The guard outlives the import's transaction, whichever way that ends.
    auto tx = db::Transaction::begin(*conn);
    ASSERT_TRUE(tx.ok()) << tx.error();
  }
  EXPECT_EQ(setting(*conn, "temp_store"), 1);  // FILE
  EXPECT_EQ(setting(*conn, "cache_size"), -3000);
}

TEST(BulkWriteSettings, InsideATransactionChangeNothing) {
  TempDir dir;
  auto conn = db::Connection::open((dir.path() / "bulk.sqlite").string());
  ASSERT_TRUE(conn.ok()) << conn.error();
  const std::int64_t cache = setting(*conn, "cache_size");
  auto tx = db::Transaction::begin(*conn);
  ASSERT_TRUE(tx.ok()) << tx.error();
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE t (x)").ok());  // the transaction now holds a lock
  {
    const db::BulkWriteSettings bulk(*conn);
    EXPECT_EQ(setting(*conn, "temp_store"), 0);
    EXPECT_EQ(setting(*conn, "cache_size"), cache);
  }
  EXPECT_TRUE(tx->commit().ok());
}

}  // namespace
}  // namespace awf::testing
