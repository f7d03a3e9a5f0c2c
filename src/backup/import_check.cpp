/*
 * Reads a document once through DataHash, which fills in the header, each table's row count and
 * the data checksum.
 */
#include "backup/import_check.hpp"

namespace awf::backup {

Result<CheckedBackup> check_backup_document(std::string_view input, json::InputKind kind) {
  CheckedBackup checked;
  DataHash hash(checked.row_counts);
  AWF_TRY(read_tables_in_order(input, kind, hash, checked.header));
  checked.data_checksum = hash.hex_digest();
  return checked;
}

}  // namespace awf::backup
