/*
 * Checks that a db::Transaction ended by a successful commit, by a commit the database rejected,
 * or by being moved from answers every later commit with kTransactionEndedText, and that these
 * refusals leave the connection's rows and open transaction untouched.
 */
#include <gtest/gtest.h>

#include "db/transaction.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

TEST(Transaction, EndedTransactionRefusesASecondCommit) {
  TestApp app;
  db::Connection& conn = app.raw_db();
  // The table is made outside any transaction, so the counts at the end see only what the three
  // cases committed.
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (v INTEGER NOT NULL)").ok());

  {
    SCOPED_TRACE("committed");
    auto tx = db::Transaction::begin(conn);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(conn.execute_batch("INSERT INTO t VALUES (1)").ok());
    ASSERT_TRUE(tx->commit().ok());
    const Status second = tx->commit();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), db::kTransactionEndedText);
  }
  {
    SCOPED_TRACE("failed commit");
    ASSERT_TRUE(conn.execute_batch("PRAGMA foreign_keys = ON;"
                                   "CREATE TABLE p (id INTEGER PRIMARY KEY);"
                                   "CREATE TABLE c (p INTEGER REFERENCES p(id));")
                    .ok());
    auto tx = db::Transaction::begin(conn);
    ASSERT_TRUE(tx.ok());
    // A deferred key is checked only at COMMIT, which then fails.
    ASSERT_TRUE(conn.execute_batch("PRAGMA defer_foreign_keys = ON; INSERT INTO c VALUES (7)").ok());
    const Status first = tx->commit();
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), "FOREIGN KEY constraint failed");
    // The rejected COMMIT still ended the transaction, so the refusal below comes from the ended
    // state and not from a second database error.
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(tx->commit().error(), db::kTransactionEndedText);
  }
  {
    SCOPED_TRACE("moved from");
    auto tx = db::Transaction::begin(conn);
    ASSERT_TRUE(tx.ok());
    db::Transaction owner(std::move(*tx));
    EXPECT_EQ(tx->commit().error(), db::kTransactionEndedText);
    EXPECT_TRUE(conn.in_transaction());  // the refusal left the owner's transaction open
    EXPECT_TRUE(owner.commit().ok());
  }
  // Only the first case's row survives, and the failed commit dropped the row it inserted into c,
  // so that table stays empty.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM t"), 1);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM c"), 0);
}

}  // namespace
}  // namespace awf::testing
