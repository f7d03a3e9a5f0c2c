/*
 * Tests db::BulkWriteSettings, a scoped guard on a connection. Outside a transaction it keeps temp
 * files in memory, sizes the page cache to the input and turns memory mapping off, then restores
 * the connection's earlier values when it is destroyed. The cache size comes from cache_size_for,
 * which clamps between kMinCacheKiB and kMaxCacheKiB. A guard made while a transaction holds a
 * lock must change nothing.
 */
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

TEST(BulkWriteSettings, HoldStatementJournalsInMemoryReadUnmappedAndRestoreTheConnectionsOwnSettings) {
  TempDir dir;
  auto conn = db::Connection::open((dir.path() / "bulk.sqlite").string());
  ASSERT_TRUE(conn.ok()) << conn.error();
  // Sets values other than SQLite's defaults first, so a restore to the connection's own values
  // can be told apart from a reset.
  ASSERT_TRUE(
      conn->execute_batch("PRAGMA temp_store = FILE; PRAGMA cache_size = -3000; PRAGMA mmap_size = 1048576").ok());
  {
    // 40 MiB of input, expected to give cache_size -40*1024, the negative form SQLite reads as a
    // size in KiB.
    const db::BulkWriteSettings bulk(*conn, std::size_t{40} << 20);
    EXPECT_EQ(setting(*conn, "temp_store"), 2);  // MEMORY
    EXPECT_EQ(setting(*conn, "cache_size"), -40 * 1024);
    EXPECT_EQ(setting(*conn, "mmap_size"), 0);
    // The guard outlives the import's transaction, whichever way that ends.
    auto tx = db::Transaction::begin(*conn);
    ASSERT_TRUE(tx.ok()) << tx.error();
  }
  EXPECT_EQ(setting(*conn, "temp_store"), 1);  // FILE
  EXPECT_EQ(setting(*conn, "cache_size"), -3000);
  EXPECT_EQ(setting(*conn, "mmap_size"), 1048576);
}

// As large as the imported text, never below SQLite's default nor above the cap.
TEST(BulkWriteSettings, SizeThePageCacheToTheInput) {
  struct Case {
    std::size_t input_bytes;
    std::int64_t cache_size;
  };
  // The input is rounded down to whole KiB, so 29 MiB plus 1023 bytes still gives 29*1024. Zero
  // and 1 MiB are raised to the minimum, and 256 MiB and 5 GiB are held to the cap.
  const Case cases[] = {
      {0, -db::BulkWriteSettings::kMinCacheKiB},
      {std::size_t{1} << 20, -db::BulkWriteSettings::kMinCacheKiB},
      {std::size_t{29} << 20, -29 * 1024},
      {(std::size_t{29} << 20) + 1023, -29 * 1024},
      {std::size_t{89} << 20, -89 * 1024},
      {std::size_t{256} << 20, -db::BulkWriteSettings::kMaxCacheKiB},
      {std::size_t{5} << 30, -db::BulkWriteSettings::kMaxCacheKiB},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db::BulkWriteSettings::cache_size_for(c.input_bytes), c.cache_size) << c.input_bytes;
  }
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
    // Expected unchanged: temp_store stays at 0, SQLite's default, and cache_size at the value
    // read before the transaction began.
    const db::BulkWriteSettings bulk(*conn, std::size_t{40} << 20);
    EXPECT_EQ(setting(*conn, "temp_store"), 0);
    EXPECT_EQ(setting(*conn, "cache_size"), cache);
  }
  // The transaction must still commit after the guard is destroyed inside it.
  EXPECT_TRUE(tx->commit().ok());
}

}  // namespace
}  // namespace awf::testing
