/*
 * Reads a whole plain backup document with the generic record reader; text and byte input differ
 * only in the kind passed.
 */
#include "backup/document_reader.hpp"

#include "json/record_reader.hpp"

namespace awf::backup {

Result<DesktopBackup> read_backup_text(std::string_view text) {
  return json::read_document<DesktopBackup>(text, json::InputKind::Text);
}

Result<DesktopBackup> read_backup_bytes(std::string_view bytes) {
  return json::read_document<DesktopBackup>(bytes, json::InputKind::Bytes);
}

}  // namespace awf::backup
