#pragma once
// A plain backup document held whole, as vectors of records: read from a document or from the
// six tables, written in the pretty and the compact form, and its checksum. The program itself
// streams every one of these a row at a time; the tests check it against this form.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "backup/document.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"
#include "json/writer.hpp"

namespace awf::backup {

template <class Row>
using RowVector = std::vector<Row>;
using BackupData = BackupTables<RowVector>;
using DesktopBackup = BackupDocument<BackupData>;

// The whole document from text (as the plain import takes it) or from bytes, which must also be
// valid UTF-8 (as a decrypted plaintext is checked); the reader's fault text otherwise.
Result<DesktopBackup> read_backup_text(std::string_view text);
Result<DesktopBackup> read_backup_bytes(std::string_view bytes);

// All six tables through the export's queries, each read completely before the next.
Result<BackupData> read_backup_data(db::Connection& conn);

// Two-space indentation, line feeds only, empty arrays as [] on their key's line, and no line
// feed after the last brace. `size_hint`: the length reserved up front.
std::string write_backup_pretty(const DesktopBackup& backup, std::size_t size_hint = 0);

// No whitespace outside strings, handed to `sink` in pieces; returns its length.
std::size_t write_backup_data_compact(const BackupData& data, const json::JsonWriter::Sink& sink);

// SHA-256 of the compact text of `data`, as 64 lower-case hexadecimal digits.
std::string backup_data_checksum(const BackupData& data);

struct DataDigest {
  std::string checksum;       // as backup_data_checksum
  std::size_t compact_bytes;  // length of the compact text it was taken over
};
DataDigest backup_data_digest(const BackupData& data);

}  // namespace awf::backup
