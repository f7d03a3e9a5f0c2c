/*
 * Implements the SQLite wrapper: opening a connection, running scripts and single statements,
 * binding parameters and reading columns strictly by storage class. Every failure becomes an Error
 * carrying error_text's wording, which prefers SQLite's message for the connection over a generic
 * description of the code.
 */
#include "db/connection.hpp"

#include <fmt/format.h>

namespace awf::db {

std::string error_text(sqlite3* db, int code) {
  // A null connection or an empty message falls back to the generic description of the code.
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  if (msg && *msg) return msg;
  return fmt::format("Error code {}: {}", code, sqlite3_errstr(code));
}

namespace {

// Before the library's first use: its memory statistics take a process-wide lock on every
// allocation, and nothing here reads them (a later call is refused and changes nothing).
void configure_library() {
  // The function-local static runs the lambda once per process, however many connections are
  // opened.
  static const bool configured = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

Result<Connection> Connection::open(const std::string& path) {
  configure_library();
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // The handle is owned before rc is checked, because SQLite can return a handle even when opening
  // fails; the holder closes it on that return.
  std::unique_ptr<sqlite3, SqliteCloser> holder(raw);
  if (rc != SQLITE_OK) {
    std::string text = raw ? error_text(raw, rc) : fmt::format("Error code {}: {}", rc, sqlite3_errstr(rc));
    return fail(fmt::format("{}: {}", text, path));
  }
  // Extended codes give prepare and step their detailed result codes; the busy timeout retries a
  // locked file for up to 5000 ms before a call fails.
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  return Connection(holder.release());
}

std::string Connection::file_name() const {
  const char* name = sqlite3_db_filename(db_.get(), "main");
  return name ? name : "";
}

// Doubles each double quote, so a"b becomes "a""b" and any schema name reads back as one
// identifier.
std::string quoted_identifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

Result<std::int64_t> table_row_count(Connection& conn, std::string_view table) {
  AWF_TRY_ASSIGN(const Statement row, query_row(conn, "SELECT COUNT(*) FROM " + quoted_identifier(table)));
  return row.int64(0);
}

Status Connection::execute_batch(std::string_view sql) {
  // Statement by statement, so a failure leaves the earlier statements applied.
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  while (tail < end) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    // The explicit length keeps SQLite inside the view, which need not end in a NUL; next is set
    // just past the statement compiled.
    const int rc = sqlite3_prepare_v2(db_.get(), tail, static_cast<int>(end - tail), &raw, &next);
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt(raw);
    if (rc != SQLITE_OK) return fail(error_text(db_.get(), rc));
    tail = next;
    if (!stmt) continue;  // whitespace or a comment
    int step_rc = SQLITE_ROW;
    while (step_rc == SQLITE_ROW) step_rc = sqlite3_step(stmt.get());
    if (step_rc != SQLITE_DONE) return fail(error_text(db_.get(), step_rc));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  // Only the first statement in sql is compiled; any text after it is ignored.
  const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    return fail(error_text(db_.get(), rc));
  }
  return Statement(db_.get(), raw);
}

const char* storage_class_name(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

Error Statement::parameter_count_error(std::size_t given, int needed) {
  return fail(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", given, needed));
}

Error Statement::column_type_error(int col) const {
  const char* name = sqlite3_column_name(stmt_.get(), col);
  return fail(fmt::format("Invalid column type {} at index: {}, name: {}", storage_class_name(column_type(col)), col,
                          name ? name : ""));
}

Status Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may change at once; the
  // BorrowedText overload passes SQLITE_STATIC and skips that copy.
  const int rc = sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return last_error(rc);
  return {};
}

Status Statement::bind(int index, BorrowedText text) {
  const int rc =
      sqlite3_bind_text64(stmt_.get(), index, text.text.data(), text.text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) return last_error(rc);
  return {};
}

Status Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_.get(), index, value);
  if (rc != SQLITE_OK) return last_error(rc);
  return {};
}

Status Statement::bind(int index, std::nullptr_t) {
  const int rc = sqlite3_bind_null(stmt_.get(), index);
  if (rc != SQLITE_OK) return last_error(rc);
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return last_error(rc);
}

Result<std::int64_t> Statement::execute() {
  for (;;) {
    AWF_TRY_ASSIGN(bool row, step());
    if (!row) break;
  }
  // sqlite3_changes64 reports the most recent INSERT, UPDATE or DELETE completed on the
  // connection.
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

Result<std::string> Statement::text(int col) const {
  if (column_type(col) != SQLITE_TEXT) return column_type_error(col);
  // The text is fetched before its length, so the byte count is that of the UTF-8 form; a null
  // pointer for empty text becomes an empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
  const int n = sqlite3_column_bytes(stmt_.get(), col);
  return std::string(p ? p : "", static_cast<std::size_t>(n));
}

Result<std::optional<std::string>> Statement::optional_text(int col) const {
  // Only NULL gives an empty optional; an integer, real or blob still fails the text check.
  if (column_type(col) == SQLITE_NULL) return std::optional<std::string>{};
  AWF_TRY_ASSIGN(std::string s, text(col));
  return std::optional<std::string>(std::move(s));
}

Result<std::int64_t> Statement::int64(int col) const {
  // No conversion: a Real column holding 1.0 fails rather than reading as 1.
  if (column_type(col) != SQLITE_INTEGER) return column_type_error(col);
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_.get(), col));
}

Result<bool> Statement::boolean(int col) const {
  AWF_TRY_ASSIGN(std::int64_t v, int64(col));
  return v != 0;
}

}  // namespace awf::db
