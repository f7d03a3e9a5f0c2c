#pragma once
// The encrypted backup's key: raw Argon2id over the password as typed and the envelope's salt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace awf::backup {

inline constexpr std::size_t kBackupKeyBytes = 32;
inline constexpr const char* kSaltTooShortText = "salt is too short";

// A derived key that wipes itself when it goes out of scope (moved-from copies included).
class BackupKey {
 public:
  BackupKey() = default;
  BackupKey(const BackupKey&) = delete;
  BackupKey& operator=(const BackupKey&) = delete;
  BackupKey(BackupKey&& other) noexcept;
  BackupKey& operator=(BackupKey&& other) noexcept;
  ~BackupKey();

  std::span<std::uint8_t, kBackupKeyBytes> bytes() { return bytes_; }
  std::span<const std::uint8_t, kBackupKeyBytes> bytes() const { return bytes_; }

 private:
  void wipe();
  std::array<std::uint8_t, kBackupKeyBytes> bytes_{};
};

// Argon2id v0x13, 19456 KiB, 2 passes, 1 lane, 32 bytes, no secret and no associated data.
// Fails with "salt is too short" for a salt under 8 bytes, or the library's refusal otherwise.
Result<BackupKey> derive_backup_key(std::string_view password, std::string_view salt);

}  // namespace awf::backup
