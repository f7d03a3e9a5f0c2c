#pragma once
#include <string>

#include "backup/document.hpp"

namespace awf::backup {

// SHA-256 of the compact text of `data`, as 64 lower-case hexadecimal digits. It depends on the
// records' values and order only, never on how a file happened to lay them out.
std::string backup_data_checksum(const BackupData& data);

}  // namespace awf::backup
