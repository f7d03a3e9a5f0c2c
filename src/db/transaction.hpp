#pragma once
// A deferred transaction: BEGIN DEFERRED on start, COMMIT on commit(); if it ends any other way
// and the connection is still inside a transaction, ROLLBACK (whose own failure is ignored).
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

inline constexpr const char* kTransactionEndedText = "The transaction has already ended.";

class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);
  Transaction(Transaction&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction() { rollback(); }

  // On failure the transaction is rolled back and COMMIT's text returned. A transaction that
  // has already ended (committed, rolled back or moved from) fails with kTransactionEndedText.
  Status commit();

 private:
  explicit Transaction(Connection& conn) : conn_(&conn) {}
  void rollback();
  Connection* conn_;
};

// Rolls back a transaction still open on the connection, as one is when an exception ended the
// command that began it outside a Transaction; true when the connection is outside one again.
bool roll_back_open_transaction(Connection& conn) noexcept;

}  // namespace awf::db
