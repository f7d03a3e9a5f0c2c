#include "backup/import_check.hpp"

#include "backup/data_checksum.hpp"

namespace awf::backup {
namespace {

// Takes the records' checksum as each table's rows are read, and counts the rows.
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

}  // namespace

Result<CheckedBackup> check_backup_document(std::string_view input, json::InputKind kind) {
  CheckedBackup checked;
  DataHash hash(checked.row_counts);
  AWF_TRY(read_tables_in_order(input, kind, hash, checked.header));
  checked.data_checksum = hash.hex_digest();
  return checked;
}

}  // namespace awf::backup
