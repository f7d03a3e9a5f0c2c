/*
 * Builds backup texts for the import tests and reads backup data back, all through the program's
 * own writer, checksum and reader.
 */
#include "support/backup_documents.hpp"
#include "common/backup_records.hpp"

#include <string_view>

namespace awf::testing {

std::string plain_document(const backup::BackupData& data, const std::string& format) {
  backup::DesktopBackup doc;
  doc.format = format;
  doc.version = backup::kBackupVersion;
  // A fixed export time and church name keep the document identical for the same data.
  doc.exported_at = "2026-03-01T10:00:00+00:00";
  doc.church_name = "Elsewhere";
  doc.checksum_sha256 = backup::backup_data_checksum(data);
  doc.data = data;
  return backup::write_backup_pretty(doc);
}

std::string compact_text(const backup::BackupData& data) {
  std::string text;
  backup::write_backup_data_compact(data, [&](std::string_view piece) { text += piece; });
  return text;
}

backup::BackupData read_data(TestApp& app) {
  auto data = backup::read_backup_data(app.raw_db());
  EXPECT_TRUE(data.ok()) << data.error();
  // On a read error the test is marked failed, and an empty BackupData is returned so the caller
  // can go on.
  return data.ok() ? *data : backup::BackupData{};
}

}  // namespace awf::testing
