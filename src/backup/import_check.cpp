#include "backup/import_check.hpp"

#include "core/sha256.hpp"
#include "json/record_writer.hpp"
#include "json/writer.hpp"

namespace awf::backup {
namespace {

// Writes the compact text of the data, each table's rows as they are read, into the hash (the
// same calls in the same order as writing the whole data record at once), and counts the rows.
class DataHash {
 public:
  explicit DataHash(std::array<std::int64_t, kBackupTableCount>& row_counts) : row_counts_(row_counts) {
    writer_.stream_to([this](std::string_view chunk) { hash_.update(chunk); });
    writer_.begin_object();
  }

  bool begin(std::size_t table, std::string_view name) {
    table_ = table;
    writer_.key(name);
    writer_.begin_array();
    return true;
  }
  template <class Row>
  bool row(const Row& row) {
    json::write_record(writer_, row);
    ++row_counts_[table_];
    return true;
  }
  bool end(std::size_t) {
    writer_.end_array();
    return true;
  }

  std::string hex_digest() {
    writer_.end_object();
    writer_.flush();
    return hash_.hex_digest();
  }

 private:
  std::array<std::int64_t, kBackupTableCount>& row_counts_;
  std::size_t table_ = 0;
  core::Sha256 hash_;
  json::JsonWriter writer_{/*pretty=*/false};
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
