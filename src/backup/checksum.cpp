#include "backup/checksum.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "backup/json_writer.hpp"
#include "core/sha256.hpp"

namespace awf::backup {
namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// EVP only fails on allocation failure, which the program treats like any bad_alloc.
void require(int ok) {
  if (ok != 1) throw std::runtime_error("SHA-256 digest failed");
}

}  // namespace

DataDigest backup_data_digest(const BackupData& data) {
  const std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
  if (!ctx) throw std::runtime_error("SHA-256 digest failed");
  require(EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr));
  const std::size_t bytes = write_backup_data_compact(
      data, [&](std::string_view chunk) { require(EVP_DigestUpdate(ctx.get(), chunk.data(), chunk.size())); });
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  require(EVP_DigestFinal_ex(ctx.get(), digest.data(), &len));
  return {core::to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), len)), bytes};
}

std::string backup_data_checksum(const BackupData& data) { return backup_data_digest(data).checksum; }

}  // namespace awf::backup
