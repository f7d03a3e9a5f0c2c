#include "db/replacement_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>

#include "core/record_fields.hpp"
#include "db/program_settings.hpp"
#include "db/row_columns.hpp"
#include "db/rows.hpp"
#include "db/transaction.hpp"

namespace awf::db {
namespace {

constexpr std::string_view kLiveSchema = "live_file";

// The page cache while the indexes are built (PRAGMA cache_size, KiB).
constexpr std::int64_t kIndexBuildCache = -1024;

constexpr std::string_view kSchemaEntries =
    "SELECT type, name, sql FROM live_file.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid";
constexpr std::string_view kStatisticsExist =
    "SELECT 1 FROM live_file.sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'";
constexpr std::string_view kColumns = "SELECT name FROM pragma_table_info(?1, 'live_file')";

Status os_failure(std::string_view what, const std::string& path) {
  return fail(fmt::format("{} {}: {}", what, path, std::generic_category().message(errno)));
}

// Closes a descriptor on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Status sync_path(const std::string& path, int flags) {
  const FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0) return os_failure("Cannot open", path);
  if (::fsync(fd.get()) != 0) return os_failure("Cannot sync", path);
  return {};
}

// An empty file with exactly the live file's permission bits (not narrowed by the umask).
Status create_empty_file(const std::string& path, const std::string& live_path) {
  struct stat live {};
  if (::stat(live_path.c_str(), &live) != 0) return os_failure("Cannot read", live_path);
  const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return os_failure("Cannot create", path);
  if (::fchmod(fd.get(), live.st_mode & 07777) != 0) return os_failure("Cannot set the mode of", path);
  return {};
}

void remove_file(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove(path + "-journal", ignored);
}

Result<std::int64_t> live_setting(Connection& conn, std::string_view name) {
  AWF_TRY_ASSIGN(Statement row, query_row(conn, fmt::format("PRAGMA live_file.{}", name)));
  return row.int64(0);
}

// Page size, vacuum mode and the header's two free values, set before the first table.
Status copy_file_settings(Connection& conn) {
  for (const std::string_view name : {"page_size", "auto_vacuum", "user_version", "application_id"}) {
    AWF_TRY_ASSIGN(const std::int64_t value, live_setting(conn, name));
    AWF_TRY(conn.execute_batch(fmt::format("PRAGMA main.{} = {}", name, value)));
  }
  return {};
}

// Every row of a kept table, rowids included, so scans and ties come out in the same order.
Status copy_rows(Connection& conn, const std::string& table) {
  std::string columns = "rowid";
  {
    AWF_TRY_ASSIGN(Statement list, conn.prepare(kColumns));
    AWF_TRY(list.bind_all(table));
    for (;;) {
      AWF_TRY_ASSIGN(const bool has_row, list.step());
      if (!has_row) break;
      AWF_TRY_ASSIGN(const std::string column, list.text(0));
      columns += ", " + quoted_identifier(column);
    }
  }
  const std::string name = quoted_identifier(table);
  return conn.execute_batch(
      fmt::format("INSERT INTO main.{0} ({1}) SELECT {1} FROM live_file.{0} ORDER BY rowid", name, columns));
}

struct SchemaEntry {
  std::string type;
  std::string name;
  std::string sql;
};
constexpr auto record_fields(std::type_identity<SchemaEntry>) {
  using E = SchemaEntry;
  return core::describe<E>("SchemaEntry", core::field<&E::type>("type"), core::field<&E::name>("name"),
                           core::field<&E::sql>("sql"));
}

Result<std::vector<SchemaEntry>> read_schema(Connection& conn) {
  AWF_TRY_ASSIGN(Statement list, conn.prepare(kSchemaEntries));
  return collect_rows(list, &read_row<SchemaEntry>);
}

bool is_internal(const std::string& name) { return name.starts_with("sqlite_"); }

constexpr std::string_view kKeyIndexes =
    "SELECT name FROM live_file.sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NULL";
// Refused where the library guards its schema table (SQLITE_DBCONFIG_DEFENSIVE).
constexpr std::string_view kSchemaWriteProbe =
    "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql WHERE 0; PRAGMA writable_schema = OFF";
constexpr std::string_view kKeyColumn = "id TEXT PRIMARY KEY";

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The table's text without its key, when its one key is a single `id TEXT PRIMARY KEY` column
// and it has no other unique constraint; empty otherwise.
std::string without_primary_key(const std::string& sql) {
  if (occurrences(sql, kKeyColumn) != 1 || occurrences(sql, "PRIMARY KEY") != 1 || occurrences(sql, "UNIQUE") != 0)
    return {};
  std::string stripped = sql;
  stripped.replace(stripped.find(kKeyColumn), kKeyColumn.size(), "id TEXT");
  return stripped;
}

// The one index SQLite made for the live table's key, or empty.
Result<std::string> key_index_name(Connection& conn, const std::string& table) {
  AWF_TRY_ASSIGN(Statement list, conn.prepare(kKeyIndexes));
  AWF_TRY(list.bind_all(table));
  AWF_TRY_ASSIGN(std::vector<std::string> names, collect_rows(list, [](const Statement& row) { return row.text(0); }));
  return names.size() == 1 ? names.front() : std::string();
}

bool is_index_for_later(const SchemaEntry& entry) {
  return entry.type == "index" && !entry.sql.starts_with("CREATE UNIQUE");
}

struct CopiedSchema {
  std::vector<std::string> later_indexes;
  std::vector<ReplacementFile::DeferredKey> deferred_keys;
};

// The deferred key of a table whose key allows it (see without_primary_key), or none.
Result<std::optional<ReplacementFile::DeferredKey>> deferrable_key(Connection& conn, const SchemaEntry& entry) {
  using Key = ReplacementFile::DeferredKey;
  if (without_primary_key(entry.sql).empty()) return std::optional<Key>();
  AWF_TRY_ASSIGN(std::string index, key_index_name(conn, entry.name));
  if (index.empty()) return std::optional<Key>();
  return std::optional<Key>(Key{entry.name, entry.sql, std::move(index)});
}

// Tables and UNIQUE indexes first, then the kept tables' rows and the statistics, then views
// and triggers (which a copied row must not set off); the other indexes are returned for after
// the new rows, with each emptied table of `replaced_by_id` made without its key where the key's
// form allows it and the schema table can be written afterwards.
Result<CopiedSchema> copy_schema(Connection& conn, std::span<const std::string_view> emptied,
                                 std::span<const std::string_view> replaced_by_id) {
  AWF_TRY_ASSIGN(const std::vector<SchemaEntry> entries, read_schema(conn));
  const auto is_emptied = [&](const std::string& name) {
    return std::ranges::find(emptied, std::string_view(name)) != emptied.end();
  };
  const auto keeps_ids = [&](const std::string& name) {
    return std::ranges::find(replaced_by_id, std::string_view(name)) != replaced_by_id.end();
  };
  const bool defer_keys = !replaced_by_id.empty() && conn.execute_batch(kSchemaWriteProbe).ok();
  CopiedSchema copied;
  for (const SchemaEntry& entry : entries) {
    if (is_internal(entry.name)) continue;
    if (entry.type == "table" && defer_keys && is_emptied(entry.name) && keeps_ids(entry.name)) {
      AWF_TRY_ASSIGN(std::optional<ReplacementFile::DeferredKey> key, deferrable_key(conn, entry));
      if (key) {
        AWF_TRY(conn.execute_batch(without_primary_key(entry.sql)));
        copied.deferred_keys.push_back(std::move(*key));
        continue;
      }
    }
    if (entry.type == "table" || (entry.type == "index" && !is_index_for_later(entry)))
      AWF_TRY(conn.execute_batch(entry.sql));
    else if (is_index_for_later(entry))
      copied.later_indexes.push_back(entry.sql);
  }
  for (const SchemaEntry& entry : entries) {
    if (entry.type != "table" || is_internal(entry.name) || is_emptied(entry.name)) continue;
    AWF_TRY(copy_rows(conn, entry.name));
  }
  AWF_TRY_ASSIGN(Statement has_statistics, conn.prepare(kStatisticsExist));
  AWF_TRY_ASSIGN(const bool statistics, has_statistics.step());
  if (statistics) {
    // ANALYZE of the schema table only makes the statistics table; its rows are the live file's.
    AWF_TRY(
        conn.execute_batch("ANALYZE main.sqlite_schema; DELETE FROM main.sqlite_stat1; "
                           "INSERT INTO main.sqlite_stat1 SELECT * FROM live_file.sqlite_stat1"));
  }
  for (const SchemaEntry& entry : entries) {
    if (!is_internal(entry.name) && (entry.type == "view" || entry.type == "trigger"))
      AWF_TRY(conn.execute_batch(entry.sql));
  }
  return copied;
}

// The new file: settings and schema, the kept rows, and the connection set up for one large write.
// Nothing it writes needs a journal on disk: a failure discards the whole file. Pages that left
// the cache are read back through a map of the file rather than copied in again, which each
// index built after the rows does for the whole of its table. Temporary storage stays at its
// default: an index build then sorts its keys in blocks of the cache's size and merges them
// through a temporary file, where in-memory temporary storage makes the sorter allocate every
// key apart. No statement journal needs it: the journal is in memory.
Result<Connection> open_for_writing(const std::string& path, bool foreign_keys, std::int64_t cache_size) {
  AWF_TRY_ASSIGN(Connection conn, Connection::open(path));
  AWF_TRY(
      conn.execute_batch(fmt::format("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA cache_size = {}; "
                                     "PRAGMA mmap_size = {}; PRAGMA foreign_keys = {}",
                                     cache_size, kReadMapBytes, foreign_keys ? "ON" : "OFF")));
  return conn;
}

Result<Connection> open_new_file(const std::string& path, const std::string& live_path, bool foreign_keys,
                                 std::int64_t cache_size) {
  AWF_TRY(create_empty_file(path, live_path));
  AWF_TRY_ASSIGN(Connection conn, open_for_writing(path, foreign_keys, cache_size));
  AWF_TRY_ASSIGN(Statement attach, conn.prepare(fmt::format("ATTACH DATABASE ?1 AS {}", kLiveSchema)));
  AWF_TRY(attach.bind_all(live_path));
  AWF_TRY(attach.execute());
  return conn;
}

}  // namespace

std::string replacement_path(const std::string& live_path) { return live_path + ".replacement"; }

Result<ReplacementFile> ReplacementFile::create(Connection& live, std::span<const std::string_view> emptied,
                                                std::int64_t cache_size, KeyChecks checks,
                                                std::span<const std::string_view> replaced_by_id) {
  std::string live_path = live.file_name();
  if (live_path.empty()) return fail("The database has no file of its own.");
  if (live.in_transaction()) return fail("The database is inside a transaction.");
  // The rows are checked as the live connection would check them.
  AWF_TRY_ASSIGN(const Statement foreign_keys, query_row(live, "PRAGMA foreign_keys"));
  AWF_TRY_ASSIGN(const bool checks_keys, foreign_keys.boolean(0));
  const std::string path = replacement_path(live_path);
  remove_file(path);  // left by a kill during an earlier replacement
  const bool caller_checks_keys = checks_keys && checks == KeyChecks::kByCaller;
  Result<Connection> opened = open_new_file(path, live_path, checks_keys && !caller_checks_keys, cache_size);
  if (!opened) {
    remove_file(path);
    return std::move(opened).take_error();
  }
  // From here on the destructor removes the file on every failure.
  ReplacementFile file(std::move(live_path), std::move(opened).value(), caller_checks_keys);
  Connection& conn = file.conn();
  AWF_TRY(copy_file_settings(conn));
  AWF_TRY_ASSIGN(CopiedSchema copied,
                 copy_schema(conn, emptied, caller_checks_keys ? replaced_by_id : std::span<const std::string_view>()));
  file.indexes_ = std::move(copied.later_indexes);
  file.deferred_keys_ = std::move(copied.deferred_keys);
  AWF_TRY(conn.execute_batch(fmt::format("DETACH DATABASE {}", kLiveSchema)));
  return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : live_path_(std::exchange(other.live_path_, {})),
      conn_(std::move(other.conn_)),
      deferred_keys_(std::move(other.deferred_keys_)),
      indexes_(std::move(other.indexes_)),
      caller_checks_keys_(other.caller_checks_keys_),
      installed_(other.installed_) {
  other.conn_.reset();
}

ReplacementFile::~ReplacementFile() {
  conn_.reset();
  if (!live_path_.empty() && !installed_) remove_file(replacement_path(live_path_));
}

namespace {

// The name a deferred key's index is built under, before it becomes the key's.
std::string building_name(const ReplacementFile::DeferredKey& key) { return "awf_building_key_" + key.table; }

// In the schema table, each built index made its table's key: the table's own text back, the
// index under the key's name and without a text of its own.
Status make_keys_the_tables(Connection& conn, std::span<const ReplacementFile::DeferredKey> keys) {
  AWF_TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  for (const ReplacementFile::DeferredKey& key : keys) {
    AWF_TRY(execute(conn, "UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2", key.table_sql,
                    key.table));
    AWF_TRY(execute(conn, "UPDATE sqlite_master SET name = ?1, sql = NULL WHERE type = 'index' AND name = ?2",
                    key.index_name, building_name(key)));
  }
  return tx.commit();
}

}  // namespace

// Each deferred key's index is built as a unique index of the id column, whose entries are the
// key's own (the id, then the rowid), and then made the key's in the schema table: the table's
// text back, the index under the name SQLite gave the live one and without a text of its own.
// A connection opened anew reads that schema, which is tested to hold each key before anything
// else is built.
Status ReplacementFile::create_primary_keys() {
  if (deferred_keys_.empty()) return {};
  for (const DeferredKey& key : deferred_keys_) {
    const std::string table = quoted_identifier(key.table);
    const std::string create =
        fmt::format("CREATE UNIQUE INDEX {} ON {}(id)", quoted_identifier(building_name(key)), table);
    if (conn_->execute_batch(create).ok()) continue;
    // Ids written more than once (a document can hold a row twice): each row got the next rowid
    // as it was written, so removing all but the last of each id leaves what REPLACE leaves.
    AWF_TRY(conn_->execute_batch(
        fmt::format("DELETE FROM {0} WHERE id IS NOT NULL AND rowid NOT IN (SELECT max(rowid) FROM {0} WHERE id "
                    "IS NOT NULL GROUP BY id)",
                    table)));
    AWF_TRY(conn_->execute_batch(create));
  }
  AWF_TRY(conn_->execute_batch("PRAGMA writable_schema = ON"));
  const Status swapped = make_keys_the_tables(*conn_, deferred_keys_);
  (void)conn_->execute_batch("PRAGMA writable_schema = OFF");
  AWF_TRY(swapped);
  conn_.reset();
  AWF_TRY_ASSIGN(Connection reopened, open_for_writing(replacement_path(live_path_), false, kIndexBuildCache));
  conn_.emplace(std::move(reopened));
  for (const DeferredKey& key : deferred_keys_) {
    AWF_TRY_ASSIGN(Statement held,
                   conn_->prepare("SELECT 1 FROM pragma_index_list(?1) WHERE name = ?2 AND origin = 'pk'"));
    AWF_TRY(held.bind_all(key.table, key.index_name));
    AWF_TRY_ASSIGN(const bool found, held.step());
    if (!found) return fail(fmt::format("The primary key of {} could not be built.", key.table));
  }
  deferred_keys_.clear();
  return {};
}

Status ReplacementFile::create_indexes() {
  // An index build sorts its keys in runs the size of the page cache and then merges them: runs
  // that fit the processor's caches sort a million keys faster than one run of them all, and
  // the rows are read through the map of the file, not the cache.
  AWF_TRY(conn_->execute_batch(fmt::format("PRAGMA cache_size = {}", kIndexBuildCache)));
  AWF_TRY(create_primary_keys());
  for (const std::string& sql : indexes_) AWF_TRY(conn_->execute_batch(sql));
  indexes_.clear();
  return {};
}

Status ReplacementFile::install(Connection& live) {
  const std::string path = replacement_path(live_path_);
  conn_.reset();  // every page written and the file closed
  AWF_TRY(sync_path(path, O_RDONLY));
  // The write lock keeps any other connection from being halfway through a write of the old
  // file (whose journal would then apply to the new one) when the name changes hands.
  AWF_TRY(live.execute_batch("BEGIN IMMEDIATE"));
  if (std::rename(path.c_str(), live_path_.c_str()) != 0) {
    Status renamed = os_failure("Cannot rename", path);
    (void)live.execute_batch("ROLLBACK");
    return renamed;
  }
  installed_ = true;
  (void)live.execute_batch("ROLLBACK");
  // The rename itself survives a power cut only once the folder is synced; until then either
  // file is whole.
  (void)sync_path(std::filesystem::path(live_path_).parent_path().string(), O_RDONLY | O_DIRECTORY);
  Result<Connection> reopened = Connection::open(live_path_);
  Status settings = reopened ? apply_program_settings(*reopened) : Status{};
  if (!reopened || !settings) {
    // The old connection reads a file that no longer has a name: nothing may be written there.
    (void)live.execute_batch("PRAGMA query_only = ON");
    const std::string text = reopened ? settings.error() : reopened.error();
    return fail(fmt::vformat(kReopenFailedText, fmt::make_format_args(text)));
  }
  live = std::move(reopened).value();
  return {};
}

}  // namespace awf::db
