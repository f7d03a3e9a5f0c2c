#pragma once
// RAII wrapper over one SQLite connection. Every failure carries the database layer's text:
// SQLite's own message for the failing call, or the wrapper's fixed texts for type and row
// mismatches. Not thread-safe: AppState's database lock serialises all use.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace awf::db {

class Statement;

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// SQLite's message for the last failed call on `db`, or "Error code N: description".
std::string error_text(sqlite3* db, int code);

class Connection {
 public:
  // Read-write, create, URI names allowed, no SQLite mutex, extended codes, 5000 ms busy timeout.
  static Result<Connection> open(const std::string& path);

  Status execute_batch(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  bool in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }
  // Rows inserted, updated or deleted through this connection since it opened.
  std::int64_t total_changes() const { return sqlite3_total_changes64(db_.get()); }
  // The full path of the main database file; empty for an in-memory or temporary database.
  std::string file_name() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, SqliteCloser> db_;
};

// `name` as an SQL identifier in double quotes, for names read from the schema itself.
std::string quoted_identifier(std::string_view name);

// SELECT COUNT(*) of a table named by the schema.
Result<std::int64_t> table_row_count(Connection& conn, std::string_view table);

// Storage class names as the type-mismatch text spells them.
const char* storage_class_name(int sqlite_type);

// A text bound where it stands, without SQLite's copy: the caller keeps it unchanged until the
// statement has run (a bulk load's records, each of which outlives its statement's step).
struct BorrowedText {
  std::string_view text;
};

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  // Binds ?1..?N in order; fails with the parameter-count text if N is not the statement's count.
  template <class... Args>
  Status bind_all(const Args&... args) {
    const int needed = sqlite3_bind_parameter_count(stmt_.get());
    if (static_cast<int>(sizeof...(Args)) != needed) return parameter_count_error(sizeof...(Args), needed);
    sqlite3_reset(stmt_.get());
    int index = 0;
    Status status;
    ((status.ok() ? (void)(status = bind(++index, args)) : (void)0), ...);
    return status;
  }

  Status bind(int index, std::string_view text);
  Status bind(int index, BorrowedText text);
  Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Status bind(int index, std::int64_t value);
  Status bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Status bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Status bind(int index, std::nullptr_t);
  template <class T>
  Status bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Steps once: true with a row ready, false when done.
  Result<bool> step();
  // Runs to completion (for statements that return no rows); returns the changed-row count.
  Result<std::int64_t> execute();

  // Type-strict column reads, failing with "Invalid column type … at index: …, name: …".
  Result<std::string> text(int col) const;
  Result<std::optional<std::string>> optional_text(int col) const;
  Result<std::int64_t> int64(int col) const;
  Result<bool> boolean(int col) const;  // integer column, non-zero is true
  int column_type(int col) const { return sqlite3_column_type(stmt_.get(), col); }
  int column_count() const { return sqlite3_column_count(stmt_.get()); }

  sqlite3_stmt* raw() const { return stmt_.get(); }

 private:
  static Error parameter_count_error(std::size_t given, int needed);
  Error column_type_error(int col) const;
  Error last_error(int code) const { return fail(error_text(db_, code)); }

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt_;
};

inline constexpr const char* kNoRowsText = "Query returned no rows";

// Prepares, binds and steps once; fails with "Query returned no rows" when nothing came back.
// The statement stays on the row for the caller to read.
template <class... Args>
Result<Statement> query_row(Connection& conn, std::string_view sql, const Args&... args) {
  AWF_TRY_ASSIGN(Statement stmt, conn.prepare(sql));
  AWF_TRY(stmt.bind_all(args...));
  AWF_TRY_ASSIGN(bool has_row, stmt.step());
  if (!has_row) return fail(kNoRowsText);
  return stmt;
}

// Prepares, binds and runs a statement that returns no rows; the changed-row count.
template <class... Args>
Result<std::int64_t> execute(Connection& conn, std::string_view sql, const Args&... args) {
  AWF_TRY_ASSIGN(Statement stmt, conn.prepare(sql));
  AWF_TRY(stmt.bind_all(args...));
  return stmt.execute();
}

}  // namespace awf::db
