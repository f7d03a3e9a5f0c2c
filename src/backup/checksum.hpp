#pragma once
#include <cstddef>
#include <string>

#include "backup/document.hpp"

namespace awf::backup {

// SHA-256 of the compact text of `data`, as 64 lower-case hexadecimal digits. It depends on the
// records' values and order only, never on how a file happened to lay them out.
std::string backup_data_checksum(const BackupData& data);

struct DataDigest {
  std::string checksum;       // as backup_data_checksum
  std::size_t compact_bytes;  // length of the compact text it was taken over
};
// The checksum and the length of its compact text, which is hashed as it is written and never
// held whole.
DataDigest backup_data_digest(const BackupData& data);

}  // namespace awf::backup
