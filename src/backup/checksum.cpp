#include "backup/checksum.hpp"

#include "backup/json_writer.hpp"
#include "core/sha256.hpp"

namespace awf::backup {

std::string backup_data_checksum(const BackupData& data) {
  return core::sha256_hex(write_backup_data_compact(data));
}

}  // namespace awf::backup
