#include "backup/encrypted_backup.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include "access/session.hpp"
#include "backup/aes_gcm.hpp"
#include "backup/export.hpp"
#include "backup/export_stream.hpp"
#include "backup/import.hpp"
#include "backup/import_check.hpp"
#include "backup/key_derivation.hpp"
#include "core/base64.hpp"
#include "core/random.hpp"
#include "core/record_fields.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "json/record_reader.hpp"
#include "json/record_writer.hpp"

namespace awf::backup {
namespace {

constexpr std::size_t kMinPasswordChars = 8;

// Wipes a buffer that held secret-derived bytes when it goes out of scope.
class Wiped {
 public:
  explicit Wiped(std::string& s) : s_(s) {}
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { OPENSSL_cleanse(s_.data(), s_.size()); }

 private:
  std::string& s_;
};

template <std::size_t N>
std::span<const std::uint8_t, N> fixed_bytes(const std::string& s) {
  return std::span<const std::uint8_t, N>(reinterpret_cast<const std::uint8_t*>(s.data()), N);
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Found by the JSON reader and writer through argument-dependent lookup.
constexpr auto record_fields(std::type_identity<EncryptedBackupEnvelope>) {
  using E = EncryptedBackupEnvelope;
  return core::describe<E>("EncryptedBackupEnvelope", core::field<&E::format>("format"),
                           core::field<&E::version>("version"), core::field<&E::kdf>("kdf"),
                           core::field<&E::salt_b64>("salt_b64"), core::field<&E::nonce_b64>("nonce_b64"),
                           core::field<&E::ciphertext_b64>("ciphertext_b64"),
                           core::field<&E::plaintext_checksum_sha256>("plaintext_checksum_sha256"));
}

std::string write_envelope_pretty(const EncryptedBackupEnvelope& envelope) {
  json::JsonWriter w(/*pretty=*/true);
  json::write_record(w, envelope);
  return w.take();
}

Result<EncryptedBackupEnvelope> read_envelope_text(std::string_view text) {
  return json::read_document<EncryptedBackupEnvelope>(text, json::InputKind::Text);
}

namespace {

// Base64 of bytes that come in pieces, written at the end of `out`: a piece's last one or two
// bytes wait for the next.
class Base64Stream {
 public:
  explicit Base64Stream(std::string& out) : out_(out) {}
  void add(std::string_view bytes) {
    if (!carry_.empty()) {
      const std::size_t take = std::min(3 - carry_.size(), bytes.size());
      carry_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (carry_.size() < 3) return;
      core::append_base64(out_, carry_);
      carry_.clear();
    }
    const std::size_t whole = bytes.size() - bytes.size() % 3;
    core::append_base64(out_, bytes.substr(0, whole));
    carry_.assign(bytes.substr(whole));
  }
  void finish() { core::append_base64(out_, carry_); }

 private:
  std::string& out_;
  std::string carry_;
};

// The envelope's members before the ciphertext's Base64 and after it, in `form`.
struct EnvelopeParts {
  std::string head;
  std::string tail;
};
EnvelopeParts envelope_parts(const EncryptedBackupEnvelope& envelope, DocumentForm form) {
  // The envelope writer lays out every member; the Base64 (which needs no escape in either
  // form) goes between the quotes of the empty ciphertext it is given here.
  const std::string layout = write_envelope_pretty(envelope);
  constexpr std::string_view kSlot = "\"ciphertext_b64\": \"";
  const std::size_t split = layout.find(kSlot) + kSlot.size();
  EnvelopeParts parts;
  append_in_form(parts.head, std::string_view(layout).substr(0, split), form);
  append_in_form(parts.tail, std::string_view(layout).substr(split), form);
  return parts;
}

// The envelope of the connection's contents, appended to `out` in `form`.
Status write_encrypted_backup(db::Connection& conn, const std::string& church_name, std::string_view password,
                              const core::Clock& clock, DocumentForm form, std::string& out) {
  if (core::count_chars(password) < kMinPasswordChars) return fail(kShortPasswordText);
  std::array<std::uint8_t, kBackupSaltBytes> salt{};
  std::array<std::uint8_t, kGcmNonceBytes> nonce{};
  std::string plaintext;
  plaintext.reserve(document_size_guess(conn));
  AWF_TRY(write_backup_document(conn, church_name, core::now_rfc3339(clock), DocumentForm::Plain, plaintext));
  AWF_TRY(core::fill_random(salt));
  AWF_TRY(core::fill_random(nonce));
  AWF_TRY_ASSIGN(const BackupKey key, derive_backup_key(password, as_chars(salt)));

  EncryptedBackupEnvelope envelope;
  envelope.format = kEncryptedFormat;
  envelope.version = kEncryptedVersion;
  envelope.kdf = kEncryptedKdf;
  envelope.salt_b64 = core::base64_encode(as_chars(salt));
  envelope.nonce_b64 = core::base64_encode(as_chars(nonce));
  const std::string head = envelope_parts(envelope, form).head;
  {
    // The ciphertext goes piece by piece into the Base64 in the reply, never held whole.
    envelope.plaintext_checksum_sha256 = core::sha256_hex(plaintext);
    const std::size_t start = out.size();
    out.reserve(start + 2 * head.size() + (plaintext.size() + kGcmTagBytes + 2) / 3 * 4 + 256);
    out.append(head);
    Base64Stream base64(out);
    const bool sealed =
        aes256_gcm_seal_to(key.bytes(), nonce, plaintext, [&](std::string_view piece) { base64.add(piece); });
    if (!sealed) {
      out.resize(start);
      return fail(kEncryptionFailedText);
    }
    base64.finish();
  }
  std::string().swap(plaintext);
  out.append(envelope_parts(envelope, form).tail);
  return {};
}

}  // namespace

Result<std::string> export_encrypted_backup_json(db::Connection& conn, const std::string& church_name,
                                                 std::string_view password, const core::Clock& clock) {
  std::string text;
  AWF_TRY(write_encrypted_backup(conn, church_name, password, clock, DocumentForm::Plain, text));
  return text;
}

Result<json::OkEnvelope> export_encrypted_backup_reply(db::Connection& conn, const std::string& church_name,
                                                       std::string_view password, const core::Clock& clock) {
  // write_encrypted_backup reserves the envelope once the plaintext's size is known.
  return json::string_envelope(0, [&](std::string& out) {
    return write_encrypted_backup(conn, church_name, password, clock, DocumentForm::Escaped, out);
  });
}

Status import_encrypted_backup_json(db::Connection& conn, std::string_view envelope_text, std::string_view password,
                                    bool replace) {
  AWF_TRY_ASSIGN(EncryptedBackupEnvelope envelope, read_envelope_text(envelope_text));
  if (envelope.format != kEncryptedFormat) return fail(kUnsupportedEncryptedFormatText);
  if (envelope.version != kEncryptedVersion) return fail(kUnsupportedEncryptedVersionText);
  const std::optional<std::string> salt = core::base64_decode(envelope.salt_b64);
  if (!salt) return fail(kInvalidSaltText);
  const std::optional<std::string> nonce = core::base64_decode(envelope.nonce_b64);
  if (!nonce) return fail(kInvalidNonceText);
  std::optional<std::string> sealed = core::base64_decode(envelope.ciphertext_b64);
  if (!sealed) return fail(kInvalidCiphertextText);
  // Each form of the backup is let go as soon as the next one exists: the import's peak memory
  // then holds at most two of them besides the request.
  std::string().swap(envelope.ciphertext_b64);

  // The key is derived before the nonce's length is looked at, so a wrong-length nonce costs
  // the same as any other failure after decoding.
  AWF_TRY_ASSIGN(const BackupKey key, derive_backup_key(password, *salt));
  if (nonce->size() != kGcmNonceBytes) return fail(kInvalidNonceText);
  std::optional<std::string> plaintext = aes256_gcm_open(key.bytes(), fixed_bytes<kGcmNonceBytes>(*nonce), *sealed);
  sealed.reset();
  if (!plaintext) return fail(kDecryptionFailedText);
  const Wiped wipe_plaintext(*plaintext);

  if (core::sha256_hex(*plaintext) != envelope.plaintext_checksum_sha256) return fail(kIntegrityFailedText);
  // The plain import's own first reading, of the bytes: a plaintext it accepts as bytes it
  // accepts as text, with the same records, so the plain import only has the writing left.
  Result<CheckedBackup> checked = check_backup_document(*plaintext, json::InputKind::Bytes);
  if (!checked) return fail(kInvalidInnerBackupText);
  // A skipped value may still hold bytes that are not UTF-8; only then is a lossy copy made.
  if (core::is_valid_utf8(*plaintext)) return restore_checked_backup(conn, *plaintext, *checked, replace);
  std::string text = core::utf8_lossy(*plaintext);
  const Wiped wipe_text(text);
  return restore_checked_backup(conn, text, *checked, replace);
}

Result<json::OkEnvelope> export_backup_encrypted(AppState& state, const std::string& password) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(const std::string name, read_church_name(*db));
  return export_encrypted_backup_reply(*db, name, password, state.clock());
}

Status import_backup_encrypted(AppState& state, const std::string& backup_json, const std::string& password,
                               bool replace) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(auto session, state.lock_session());
  if (!access::session_is_unlocked(*session, state.clock().now())) return fail(kImportLockedText);
  return import_encrypted_backup_json(*db, backup_json, password, replace);
}

}  // namespace awf::backup
