#pragma once
// Plain backup documents for the import tests, written exactly as the export writes them.
#include <string>

#include "backup/document.hpp"
#include "common/backup_records.hpp"
#include "support/test_app.hpp"

namespace awf::testing {

// A valid document of `data` (its checksum included) from a church called "Elsewhere".
std::string plain_document(const backup::BackupData& data, const std::string& format = backup::kBackupFormat);

// The compact text the checksum is taken over, joined from the writer's pieces.
std::string compact_text(const backup::BackupData& data);

// Every record the app's database holds; fails the test when they cannot be read.
backup::BackupData read_data(TestApp& app);

}  // namespace awf::testing
