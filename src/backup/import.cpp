#include "backup/import.hpp"

#include <array>
#include <optional>

#include "access/session.hpp"
#include "backup/document_reader.hpp"
#include "backup/import_check.hpp"
#include "backup/import_keys.hpp"
#include "db/bulk_write.hpp"
#include "db/gift_totals.hpp"
#include "db/import_statements.hpp"
#include "db/planner.hpp"
#include "db/replacement_file.hpp"
#include "db/row_columns.hpp"
#include "db/set_aside_indexes.hpp"
#include "db/transaction.hpp"

namespace awf::backup {

namespace {

constexpr std::string_view kInsertMember =
    "INSERT OR REPLACE INTO members (id, household_id, first_name, last_name, email, phone, active, created_at, "
    "updated_at)\n"
    "             VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)";
// A fund that already exists keeps its own name and sort order.
constexpr std::string_view kInsertFund = "INSERT OR IGNORE INTO funds (id, name, sort_order) VALUES (?1,?2,?3)";
constexpr std::string_view kInsertContribution =
    "INSERT OR REPLACE INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, "
    "memo, status, voided_at, void_reason, created_at, updated_at)\n"
    "             VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)";
constexpr std::string_view kInsertAudit =
    "INSERT OR REPLACE INTO contribution_audit (id, contribution_id, action, actor, detail_json, created_at)\n"
    "             VALUES (?1,?2,?3,?4,?5,?6)";

constexpr std::array<std::string_view, kBackupTableCount> kInserts{
    db::kUpsertHousehold, kInsertMember, kInsertFund, db::kUpsertPledge, kInsertContribution, kInsertAudit};

// The format, version and checksum tests, in that order.
Status check_header(const CheckedBackup& checked) {
  if (checked.header.format != kBackupFormat) return fail(kUnsupportedFormatText);
  if (checked.header.version != kBackupVersion) return fail(kUnsupportedVersionText);
  if (checked.data_checksum != checked.header.checksum_sha256) return fail(kChecksumMismatchText);
  return {};
}

// SQLite's own text for a row whose key names no row, as the row's own statement fails.
constexpr const char* kForeignKeyFailedText = "FOREIGN KEY constraint failed";

// One statement per table, run once per record in the document's order; the first failing
// record ends the import. A table that the rows fill for the most part is written with its
// indexes set aside and rebuilt at its end: its parents, written before it, lose no row meanwhile.
// With `keys`, each row's foreign keys are tested here after its statement (as SQLite tests them
// at the statement's end) instead of by the connection.
class RowInserts {
 public:
  RowInserts(db::Connection& conn, db::SetAsideIndexes& indexes, const CheckedBackup& checked,
             RecordKeys* keys = nullptr)
      : conn_(conn), indexes_(indexes), checked_(checked), keys_(keys) {}

  bool begin(std::size_t table, std::string_view name) {
    if (Status aside = indexes_.set_aside_for_write(name, checked_.row_counts[table]); !aside)
      return stop(std::move(aside).take_error());
    name_ = name;
    Result<db::Statement> stmt = conn_.prepare(kInserts[table]);
    if (!stmt) return stop(std::move(stmt).take_error());
    stmt_.emplace(std::move(stmt).value());
    return true;
  }
  template <class Row>
  bool row(const Row& row) {
    // The row outlives its statement's run, so its texts are bound without a copy.
    Status bound = db::bind_row_in_place(*stmt_, row);
    if (!bound) return stop(std::move(bound).take_error());
    auto executed = stmt_->execute();
    if (!executed) return stop(std::move(executed).take_error());
    if (keys_ != nullptr && !keys_->admit(row, *executed > 0)) return stop(fail(kForeignKeyFailedText));
    return true;
  }
  bool end(std::size_t) {
    stmt_.reset();
    if (Status restored = indexes_.restore(name_); !restored) return stop(std::move(restored).take_error());
    return true;
  }

  Status take_failure() { return std::move(failure_); }

 private:
  bool stop(Error error) {
    failure_ = std::move(error);
    return false;
  }

  db::Connection& conn_;
  db::SetAsideIndexes& indexes_;
  const CheckedBackup& checked_;
  RecordKeys* keys_;
  std::string_view name_;
  std::optional<db::Statement> stmt_;
  Status failure_;
};

// Every row of `text`, table by table. The statement is released before the caller can roll back.
Status write_rows(db::Connection& conn, std::string_view text, const CheckedBackup& checked,
                  db::SetAsideIndexes& indexes, RecordKeys* keys = nullptr) {
  RowInserts inserts(conn, indexes, checked, keys);
  BackupHeader header;
  AWF_TRY_ASSIGN(const bool written, read_tables_in_order(text, json::InputKind::Text, inserts, header));
  if (!written) return inserts.take_failure();
  return indexes.restore_all();
}

// A replace empties every table: set aside beforehand, the indexes of a large table spare the
// deletes as much as the inserts. The tables then hold no rows whose parents could be deleted.
Status set_aside_before_replace(const CheckedBackup& checked, db::SetAsideIndexes& indexes) {
  for (std::size_t table = 0; table < kBackupTableCount; ++table)
    AWF_TRY(indexes.set_aside_for_replace(kBackupTableNames[table], checked.row_counts[table]));
  return {};
}

// The tables a replace empties (the delete batch's), whose rows the new file does not copy.
constexpr std::array<std::string_view, 5> kEmptiedTables{"contribution_audit", "contributions", "pledges", "members",
                                                         "households"};

// The emptied tables written by INSERT OR REPLACE on their id alone, whose primary keys the new
// file may build after the rows: the two that grow with the years of giving.
constexpr std::array<std::string_view, 2> kReplacedById{"contributions", "contribution_audit"};

// A new file for a replace, and the test of the rows' keys when the import makes it itself.
struct NewFile {
  db::ReplacementFile file;
  std::optional<RecordKeys> keys;
  RecordKeys* key_checks() { return keys ? &*keys : nullptr; }
};

// Empty when the connection has no file of its own to build beside: the replace goes in place.
Result<std::optional<NewFile>> new_file(db::Connection& conn, std::string_view text) {
  // A probe that fails leaves the keys to SQLite, as a file with other keys does.
  const Result<bool> known = record_keys_are_known(conn);
  const db::KeyChecks checks = known.ok() && *known ? db::KeyChecks::kByCaller : db::KeyChecks::kEachRow;
  Result<db::ReplacementFile> file = db::ReplacementFile::create(
      conn, kEmptiedTables, db::BulkWriteSettings::cache_size_for(text.size()), checks, kReplacedById);
  if (!file) return std::optional<NewFile>();
  std::optional<NewFile> made(NewFile{std::move(file).value(), std::nullopt});
  if (made->file.caller_checks_keys()) {
    AWF_TRY_ASSIGN(RecordKeys keys, RecordKeys::for_kept_funds(made->file.conn()));
    made->keys.emplace(std::move(keys));
  }
  return made;
}

// After the rows: the indexes and the totals check, then the new file in place of the old. The
// rows are committed to the new file first, which nothing reads before it is installed.
Status finish_replacement(db::Connection& conn, db::ReplacementFile& file, db::Transaction& tx) {
  AWF_TRY(tx.commit());
  AWF_TRY(file.create_indexes());
  AWF_TRY(db::check_gift_totals(file.conn()));
  AWF_TRY(file.install(conn));
  (void)db::refresh_planner_statistics(conn);
  return {};
}

// The replace's writes, run in the new file exactly as they would run in place: the delete
// batch (on tables that start empty there), every row by `write(target, indexes)`, the indexes,
// the totals check.
template <class WriteRows>
Status replace_in_new_file(db::Connection& conn, NewFile& made, WriteRows&& write) {
  db::Connection& target = made.file.conn();
  AWF_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(target));
  AWF_TRY(target.execute_batch(db::kDeleteAllRecords));
  db::SetAsideIndexes indexes(target);  // nothing to set aside: the indexes come after the rows
  AWF_TRY(write(target, indexes));
  return finish_replacement(conn, made.file, tx);
}

// One reading that both checks the document and writes its rows: the rows are written as their
// checksum is taken. A row that fails stops the writing but not the reading, so a fault of the
// reader or of the header further on is still the one reported.
class CheckedInserts {
 public:
  CheckedInserts(db::Connection& conn, db::SetAsideIndexes& indexes, CheckedBackup& checked, RecordKeys* keys)
      : hash_(checked.row_counts), inserts_(conn, indexes, checked, keys) {}

  bool begin(std::size_t table, std::string_view name) {
    hash_.begin(table, name);
    writing_ = writing_ && inserts_.begin(table, name);
    return true;
  }
  template <class Row>
  bool row(const Row& row) {
    hash_.row(row);
    writing_ = writing_ && inserts_.row(row);
    return true;
  }
  bool end(std::size_t table) {
    hash_.end(table);
    writing_ = writing_ && inserts_.end(table);
    return true;
  }

  std::string hex_digest() { return hash_.hex_digest(); }
  // The first row's failure, or success when every row went in.
  Status take_failure() { return inserts_.take_failure(); }

 private:
  DataHash hash_;
  RowInserts inserts_;
  bool writing_ = true;
};

// The whole replace in one reading of the text: nothing reaches the live file before the new
// one is renamed over it, so the document's checks can wait for the end of the reading.
Status replace_in_one_reading(db::Connection& conn, NewFile& made, std::string_view text) {
  return replace_in_new_file(conn, made, [&](db::Connection& target, db::SetAsideIndexes& indexes) -> Status {
    CheckedBackup checked;
    CheckedInserts inserts(target, indexes, checked, made.key_checks());
    AWF_TRY(read_tables_in_order(text, json::InputKind::Text, inserts, checked.header));
    checked.data_checksum = inserts.hex_digest();
    AWF_TRY(check_header(checked));
    return inserts.take_failure();
  });
}

}  // namespace

Status import_backup_json(db::Connection& conn, std::string_view text, bool replace) {
  if (replace) {
    AWF_TRY_ASSIGN(std::optional<NewFile> made, new_file(conn, text));
    if (made) return replace_in_one_reading(conn, *made, text);
  }
  AWF_TRY_ASSIGN(const CheckedBackup checked, check_backup_document(text, json::InputKind::Text));
  return restore_checked_backup(conn, text, checked, replace);
}

Status restore_checked_backup(db::Connection& conn, std::string_view text, const CheckedBackup& checked, bool replace) {
  AWF_TRY(check_header(checked));

  if (replace) {
    // Built beside the live file and renamed over it, so the old rows are neither journalled nor
    // deleted; without a file of its own to build beside, the replace goes in place.
    AWF_TRY_ASSIGN(std::optional<NewFile> made, new_file(conn, text));
    if (made) {
      return replace_in_new_file(conn, *made, [&](db::Connection& target, db::SetAsideIndexes& indexes) {
        return write_rows(target, text, checked, indexes, made->key_checks());
      });
    }
  }

  const db::BulkWriteSettings bulk(conn, text.size());  // restored after the transaction has ended
  // Any return before commit() leaves through the transaction's ROLLBACK, deleted rows included.
  AWF_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  db::SetAsideIndexes indexes(conn);
  if (replace) {
    AWF_TRY(set_aside_before_replace(checked, indexes));
    AWF_TRY(conn.execute_batch(db::kDeleteAllRecords));
  }
  // The second reading: each row is written as it is read, so no record is held.
  AWF_TRY(write_rows(conn, text, checked, indexes));
  AWF_TRY(db::check_gift_totals(conn));
  AWF_TRY(tx.commit());
  if (indexes.rebuilt_any()) (void)db::reload_planner_statistics(conn);
  // The import may have changed the table sizes by orders of magnitude.
  (void)db::refresh_planner_statistics(conn);
  return {};
}

Status import_backup(AppState& state, const std::string& backup_json, bool replace) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  {
    // The session is tested before the text is looked at, and its lock released at once.
    AWF_TRY_ASSIGN(auto session, state.lock_session());
    if (!access::session_is_unlocked(*session, state.clock().now())) return fail(kImportLockedText);
  }
  return import_backup_json(*db, backup_json, replace);
}

}  // namespace awf::backup
