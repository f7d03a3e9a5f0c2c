/*
 * Holds a whole backup in memory: it reads the six tables into vectors, reads documents from text
 * or bytes, and writes them pretty or compact. The digest hashes the compact writer's chunks as
 * they come, so checksum and length come from one pass.
 */
#include "common/backup_records.hpp"

#include "backup/export.hpp"
#include "core/sha256.hpp"
#include "db/row_columns.hpp"
#include "db/rows.hpp"
#include "json/record_reader.hpp"
#include "json/record_writer.hpp"

namespace awf::backup {
namespace {

template <class Row>
Result<std::vector<Row>> read_table(db::Connection& conn, std::string_view sql) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(sql));
  // Each row is read with its text checked as UTF-8.
  return db::collect_rows(stmt, &db::read_row<Row, db::TextCheck::kUtf8>);
}

}  // namespace

Result<DesktopBackup> read_backup_text(std::string_view text) {
  return json::read_document<DesktopBackup>(text, json::InputKind::Text);
}

Result<DesktopBackup> read_backup_bytes(std::string_view bytes) {
  return json::read_document<DesktopBackup>(bytes, json::InputKind::Bytes);
}

Result<BackupData> read_backup_data(db::Connection& conn) {
  BackupData d;
  // The export queries are taken by index, so each index must match the row type read here.
  AWF_TRY_ASSIGN(d.households, read_table<HouseholdRow>(conn, kExportQueries[0]));
  AWF_TRY_ASSIGN(d.members, read_table<MemberRow>(conn, kExportQueries[1]));
  AWF_TRY_ASSIGN(d.funds, read_table<FundRow>(conn, kExportQueries[2]));
  AWF_TRY_ASSIGN(d.pledges, read_table<PledgeRow>(conn, kExportQueries[3]));
  AWF_TRY_ASSIGN(d.contributions, read_table<ContributionRow>(conn, kExportQueries[4]));
  AWF_TRY_ASSIGN(d.contribution_audit, read_table<AuditRow>(conn, kExportQueries[5]));
  return d;
}

std::string write_backup_pretty(const DesktopBackup& backup, std::size_t size_hint) {
  json::JsonWriter w(/*pretty=*/true);
  w.reserve(size_hint);
  json::write_record(w, backup);
  return w.take();
}

std::size_t write_backup_data_compact(const BackupData& data, const json::JsonWriter::Sink& sink) {
  std::size_t total = 0;
  json::JsonWriter w(/*pretty=*/false);
  // Every chunk is counted before it is passed on, so the total is the compact text's full length.
  w.stream_to([&](std::string_view chunk) {
    total += chunk.size();
    sink(chunk);
  });
  json::write_record(w, data);
  // flush hands over whatever the writer still buffers; without it the last chunk would be neither
  // counted nor hashed.
  w.flush();
  return total;
}

DataDigest backup_data_digest(const BackupData& data) {
  core::Sha256 hash;
  const std::size_t bytes = write_backup_data_compact(data, [&](std::string_view chunk) { hash.update(chunk); });
  return {hash.hex_digest(), bytes};
}

std::string backup_data_checksum(const BackupData& data) { return backup_data_digest(data).checksum; }

}  // namespace awf::backup
