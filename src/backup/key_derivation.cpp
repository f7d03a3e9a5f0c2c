#include "backup/key_derivation.hpp"

#include <argon2.h>
#include <openssl/crypto.h>

namespace awf::backup {
namespace {

constexpr std::uint32_t kTimeCost = 2;
constexpr std::uint32_t kMemoryKiB = 19456;
constexpr std::uint32_t kLanes = 1;

// The refusals this program's inputs can reach get short lower-case texts; anything else
// passes on the library's own message.
const char* derivation_error_text(int rc) {
  switch (rc) {
    case ARGON2_SALT_TOO_SHORT: return kSaltTooShortText;
    case ARGON2_SALT_TOO_LONG: return "salt is too long";
    case ARGON2_PWD_TOO_LONG: return "password is too long";
    default: return argon2_error_message(rc);
  }
}

}  // namespace

BackupKey::BackupKey(BackupKey&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

BackupKey& BackupKey::operator=(BackupKey&& other) noexcept {
  if (this != &other) {
    bytes_ = other.bytes_;
    other.wipe();
  }
  return *this;
}

BackupKey::~BackupKey() { wipe(); }

void BackupKey::wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

Result<BackupKey> derive_backup_key(std::string_view password, std::string_view salt) {
  BackupKey key;
  // argon2_hash checks the salt length (8 bytes at least) before doing any work.
  const int rc = argon2id_hash_raw(kTimeCost, kMemoryKiB, kLanes, password.data(), password.size(), salt.data(),
                                   salt.size(), key.bytes().data(), key.bytes().size());
  if (rc != ARGON2_OK) return fail(derivation_error_text(rc));
  return key;
}

}  // namespace awf::backup
