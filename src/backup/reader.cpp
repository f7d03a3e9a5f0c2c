/*
 * Both entry points parse a whole backup with the same desktop record description and differ only
 * in the input kind.
 */
#include "backup/reader.hpp"

#include "backup/backup_records.hpp"

namespace awf::backup {

Result<DesktopBackup> read_backup_text(std::string_view text) {
  return read_document(text, InputKind::Text, desktop_backup_record());
}

Result<DesktopBackup> read_backup_bytes(std::string_view bytes) {
  return read_document(bytes, InputKind::Bytes, desktop_backup_record());
}

}  // namespace awf::backup
