#pragma once
// A new database file built beside a connection's own and then put in its place with one
// rename, for a write that replaces most of what the file holds. Writing into an empty file
// journals nothing and deletes nothing, and its indexes are built once from the finished
// tables, where rewriting the file in place would copy every old page into the journal first.
//
// The new file starts with the live file's page size, encoding, header values, schema and
// planner statistics, and every row of each table but the ones the caller empties; the other
// indexes are left for create_indexes(). Until install() the live file is untouched, so a
// failure or a kill at any moment leaves it whole: the partly built file is removed by this
// object, or after a kill by the next replacement's creation.
//
// install() gives the file a new inode with the live file's mode. The live connection is opened
// on it again with the program's settings; any other connection to the file (another process,
// or a second connection of this one) keeps reading the old rows until it opens the file anew.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

// The name of the file being built, beside the live one.
std::string replacement_path(const std::string& live_path);

// Who checks the foreign keys that the live connection checks, as each row goes into the new
// file: its connection, or the caller, whose connection then has them off.
enum class KeyChecks { kEachRow, kByCaller };

class ReplacementFile {
 public:
  // A table made without its primary key's index, and what the live schema says of it.
  struct DeferredKey {
    std::string table;
    std::string table_sql;   // the live file's CREATE TABLE
    std::string index_name;  // its primary key's index
  };

  // Fails when the live connection has no file of its own or is inside a transaction, or when
  // the new file cannot be made; the live file is unchanged then. `cache_size` is the new
  // connection's PRAGMA cache_size value. A caller that checks the keys may name emptied tables
  // it writes by INSERT OR REPLACE on their id alone (`replaced_by_id`). Where such a table's
  // one key is a single `id TEXT PRIMARY KEY` column, the table is made without it and the key's
  // index is built by create_indexes() from the finished table in one sorted pass, instead of
  // one insert at a random place per row; of the rows written with one id the last stays, as
  // the key's REPLACE would have left it.
  static Result<ReplacementFile> create(Connection& live, std::span<const std::string_view> emptied,
                                        std::int64_t cache_size, KeyChecks checks = KeyChecks::kEachRow,
                                        std::span<const std::string_view> replaced_by_id = {});
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // The connection to the new file, where the caller writes.
  Connection& conn() { return *conn_; }

  // Whether the caller has to check the keys: it asked to, and the live connection checks them.
  bool caller_checks_keys() const { return caller_checks_keys_; }

  // The deferred primary keys, then the live file's other indexes, in its schema's order; after
  // the rows are in, outside any transaction of the new connection. The schema then reads as
  // the live file's.
  Status create_indexes();

  // Closes the new file, makes it durable and renames it over the live file, then opens `live`
  // on it. Call outside any transaction of the new connection. Before the rename any failure
  // leaves the live file as it was; after it the new rows are the file's.
  Status install(Connection& live);

 private:
  ReplacementFile(std::string live_path, Connection conn, bool caller_checks_keys)
      : live_path_(std::move(live_path)), conn_(std::move(conn)), caller_checks_keys_(caller_checks_keys) {}

  Status create_primary_keys();

  std::string live_path_;  // empty once moved from
  std::optional<Connection> conn_;
  std::vector<DeferredKey> deferred_keys_;
  std::vector<std::string> indexes_;  // CREATE INDEX statements still to run
  bool caller_checks_keys_ = false;
  bool installed_ = false;
};

// The text of an import whose file was put in place but could not be opened again.
inline constexpr const char* kReopenFailedText =
    "The backup was imported, but the database file could not be opened again: {} Restart the program.";

}  // namespace awf::db
