#pragma once
// The plain import's first reading of a document: its whole shape checked and the checksum of
// its data taken as the rows go by, with no row kept.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "backup/data_checksum.hpp"
#include "backup/document_reader.hpp"
#include "core/result.hpp"
#include "json/cursor.hpp"

namespace awf::backup {

struct CheckedBackup {
  BackupHeader header;
  std::string data_checksum;                                 // SHA-256 of the compact text of its data
  std::array<std::int64_t, kBackupTableCount> row_counts{};  // each table's rows, in the tables' order
};

// A reader visitor (read_tables_in_order) that takes the records' checksum as each table's rows
// go by, and counts the rows.
class DataHash {
 public:
  explicit DataHash(std::array<std::int64_t, kBackupTableCount>& row_counts) : row_counts_(row_counts) {}

  bool begin(std::size_t table, std::string_view) {
    table_ = table;
    checksum_.begin_table(table);
    return true;
  }
  template <class Row>
  bool row(const Row& row) {
    checksum_.begin_row<Row>();
    core::for_each_field<Row>([&, col = std::size_t{0}](const auto& f) mutable {
      checksum_.key(col++);
      checksum_.value(f.of(row));
    });
    checksum_.end_row();
    ++row_counts_[table_];
    return true;
  }
  bool end(std::size_t) {
    checksum_.end_table();
    return true;
  }

  std::string hex_digest() { return checksum_.hex_digest(); }

 private:
  std::array<std::int64_t, kBackupTableCount>& row_counts_;
  std::size_t table_ = 0;
  DataChecksum checksum_;
};

// The reader's fault text for a document that cannot be read.
Result<CheckedBackup> check_backup_document(std::string_view input, json::InputKind kind);

}  // namespace awf::backup
