#pragma once
// The password-encrypted backup: the plain document text sealed with AES-256-GCM under an
// Argon2id key, carried in a small JSON envelope with the salt, the nonce and a checksum of
// the plaintext. The password is used for the call only; it is never stored.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"
#include "json/string_sink.hpp"

namespace awf::backup {

inline constexpr const char* kEncryptedFormat = "amberwickfold-desktop-backup-encrypted";
inline constexpr std::uint32_t kEncryptedVersion = 1;
inline constexpr const char* kEncryptedKdf = "argon2id";
inline constexpr std::size_t kBackupSaltBytes = 16;

inline constexpr const char* kShortPasswordText = "Backup password must be at least 8 characters.";
inline constexpr const char* kEncryptionFailedText = "Encryption failed.";
inline constexpr const char* kUnsupportedEncryptedFormatText = "Unsupported encrypted backup format.";
inline constexpr const char* kUnsupportedEncryptedVersionText = "Unsupported encrypted backup version.";
inline constexpr const char* kInvalidSaltText = "Invalid salt.";
inline constexpr const char* kInvalidNonceText = "Invalid nonce.";
inline constexpr const char* kInvalidCiphertextText = "Invalid ciphertext.";
inline constexpr const char* kDecryptionFailedText = "Decryption failed \u2014 wrong password or corrupted file.";
inline constexpr const char* kIntegrityFailedText = "Decrypted backup failed integrity check.";
inline constexpr const char* kInvalidInnerBackupText = "Invalid inner backup.";

struct EncryptedBackupEnvelope {
  std::string format;
  std::uint32_t version = 0;
  std::string kdf;  // written as "argon2id", never compared on import
  std::string salt_b64;
  std::string nonce_b64;
  std::string ciphertext_b64;  // ciphertext followed by the 16-byte tag
  std::string plaintext_checksum_sha256;
  bool operator==(const EncryptedBackupEnvelope&) const = default;
};

// The nine-line pretty form: "{", the seven members, "}", with no line feed at the end.
std::string write_envelope_pretty(const EncryptedBackupEnvelope& envelope);

// The strict reader: object or positional form, unknown keys skipped, only whitespace after it.
// A fault reads "… at line L column C".
Result<EncryptedBackupEnvelope> read_envelope_text(std::string_view text);

// The envelope of the connection's current contents into `sink`, its ciphertext written as the
// document is read, never held whole. The caller holds the database lock.
Status export_encrypted_backup_to(db::Connection& conn, const std::string& church_name, std::string_view password,
                                  const core::Clock& clock, json::StringSink& sink);

// Checks, decrypts and verifies the envelope, then restores its document with the plain
// import. Nothing is written unless every check passes. The caller holds the database lock
// and the session lock.
Status import_encrypted_backup_json(db::Connection& conn, std::string_view envelope_text, std::string_view password,
                                    bool replace);

// The envelope of everything the database holds, under the database lock; no session needed.
Status export_backup_encrypted(AppState& state, json::StringSink& sink, const std::string& password);

// The session test, then the whole import with the session lock held inside the database lock,
// so the session cannot be locked or tested half-way through a restore.
Status import_backup_encrypted(AppState& state, const std::string& backup_json, const std::string& password,
                               bool replace);

}  // namespace awf::backup
