/*
 * Streams the compact data text chunk by chunk into SHA-256 and counts its bytes as it goes; the
 * plain checksum drops that count.
 */
#include "backup/checksum.hpp"

#include "backup/document_writer.hpp"
#include "core/sha256.hpp"

namespace awf::backup {

DataDigest backup_data_digest(const BackupData& data) {
  core::Sha256 hash;
  const std::size_t bytes = write_backup_data_compact(data, [&](std::string_view chunk) { hash.update(chunk); });
  return {hash.hex_digest(), bytes};
}

std::string backup_data_checksum(const BackupData& data) { return backup_data_digest(data).checksum; }

}  // namespace awf::backup
