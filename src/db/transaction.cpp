#include "db/transaction.hpp"

namespace awf::db {

Result<Transaction> Transaction::begin(Connection& conn) {
  AWF_TRY(conn.execute_batch("BEGIN DEFERRED"));
  return Transaction(conn);
}

Status Transaction::commit() {
  Connection* conn = conn_;
  if (!conn) return fail(kTransactionEndedText);
  Status status = conn->execute_batch("COMMIT");
  if (!status) {
    rollback();
    return status;
  }
  conn_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (conn_ && conn_->in_transaction()) (void)conn_->execute_batch("ROLLBACK");
  conn_ = nullptr;
}

bool roll_back_open_transaction(Connection& conn) noexcept {
  if (!conn.in_transaction()) return true;
  try {
    (void)conn.execute_batch("ROLLBACK");
  } catch (...) {
    // An error text that cannot even be allocated: the state below tells what happened.
  }
  return !conn.in_transaction();
}

}  // namespace awf::db
