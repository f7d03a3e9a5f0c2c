#include "backup/document_reader.hpp"

#include "backup/document_fields.hpp"

namespace awf::backup {

Result<DesktopBackup> read_backup_text(std::string_view text) {
  return json::read_document(text, json::InputKind::Text, desktop_backup_record());
}

Result<DesktopBackup> read_backup_bytes(std::string_view bytes) {
  return json::read_document(bytes, json::InputKind::Bytes, desktop_backup_record());
}

}  // namespace awf::backup
