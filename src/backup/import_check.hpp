#pragma once
// The plain import's first reading of a document: its whole shape checked and the checksum of
// its data taken as the rows go by, with no row kept.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "backup/document_reader.hpp"
#include "core/result.hpp"
#include "json/cursor.hpp"

namespace awf::backup {

struct CheckedBackup {
  BackupHeader header;
  std::string data_checksum;                                 // SHA-256 of the compact text of its data
  std::array<std::int64_t, kBackupTableCount> row_counts{};  // each table's rows, in the tables' order
};

// The reader's fault text for a document that cannot be read.
Result<CheckedBackup> check_backup_document(std::string_view input, json::InputKind kind);

}  // namespace awf::backup
