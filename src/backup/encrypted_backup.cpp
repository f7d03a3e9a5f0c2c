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
EnvelopeParts envelope_parts(const EncryptedBackupEnvelope& envelope, json::StringForm form) {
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

// The pieces a sink that passes its bytes on is given.
constexpr std::size_t kPieceBytes = std::size_t{1} << 18;

// The plain document as it is written, hashed and sealed, its ciphertext going as Base64 into
// the envelope's text: into a whole-text sink's own buffer, or in pieces to a sink that passes
// them on.
class SealingSink : public json::StringSink {
 public:
  SealingSink(GcmSealer& sealer, json::StringSink& out)
      : json::StringSink(json::StringForm::Raw), sealer_(sealer), out_(out), base64_(text()) {}

  std::string& text() { return out_.whole() != nullptr ? *out_.whole() : piece_; }

  void write(std::string_view bytes) override {
    hash_.update(bytes);
    sealed_ = sealed_ && sealer_.add(bytes, [this](std::string_view piece) { base64_.add(piece); });
    pass_on(kPieceBytes);
  }
  // The envelope's own text around the Base64.
  void envelope(std::string_view bytes) {
    text().append(bytes);
    pass_on(kPieceBytes);
  }
  // The tag and the last Base64; false when the cipher refused any piece.
  bool seal() {
    sealed_ = sealed_ && sealer_.finish([this](std::string_view piece) { base64_.add(piece); });
    if (sealed_) base64_.finish();
    return sealed_;
  }
  std::string plaintext_checksum() { return hash_.hex_digest(); }
  void pass_on(std::size_t at_least = 0) {
    if (out_.whole() != nullptr || piece_.size() < at_least || piece_.empty()) return;
    out_.write(piece_);
    piece_.clear();
  }

 private:
  GcmSealer& sealer_;
  json::StringSink& out_;
  std::string piece_;
  Base64Stream base64_;
  core::Sha256 hash_;
  bool sealed_ = true;
};

// The envelope of the connection's contents into `sink`. Every step that can refuse (the
// password, a row, the random bytes, the key, the cipher's start) comes before the first byte.
Status write_encrypted_backup(db::Connection& conn, const std::string& church_name, std::string_view password,
                              const core::Clock& clock, json::StringSink& sink) {
  if (core::count_chars(password) < kMinPasswordChars) return fail(kShortPasswordText);
  std::array<std::uint8_t, kBackupSaltBytes> salt{};
  std::array<std::uint8_t, kGcmNonceBytes> nonce{};
  const std::string exported_at = core::now_rfc3339(clock);
  AWF_TRY_ASSIGN(const std::string checksum, backup_document_checksum(conn));
  AWF_TRY(core::fill_random(salt));
  AWF_TRY(core::fill_random(nonce));
  AWF_TRY_ASSIGN(const BackupKey key, derive_backup_key(password, as_chars(salt)));
  GcmSealer sealer(key.bytes(), nonce);
  if (!sealer.ready()) return fail(kEncryptionFailedText);

  EncryptedBackupEnvelope envelope;
  envelope.format = kEncryptedFormat;
  envelope.version = kEncryptedVersion;
  envelope.kdf = kEncryptedKdf;
  envelope.salt_b64 = core::base64_encode(as_chars(salt));
  envelope.nonce_b64 = core::base64_encode(as_chars(nonce));
  std::string* whole = sink.whole();
  const std::size_t start = whole != nullptr ? whole->size() : 0;
  if (whole != nullptr) whole->reserve(start + document_size_guess(conn) * 4 / 3);
  SealingSink sealing(sealer, sink);
  sealing.envelope(envelope_parts(envelope, sink.form()).head);
  Status written = write_checked_document(conn, church_name, exported_at, checksum, sealing);
  if (written.ok() && !sealing.seal()) written = fail(kEncryptionFailedText);
  if (!written.ok()) {
    if (whole != nullptr) whole->resize(start);
    return written;
  }
  envelope.plaintext_checksum_sha256 = sealing.plaintext_checksum();
  sealing.envelope(envelope_parts(envelope, sink.form()).tail);
  sealing.pass_on();
  return {};
}

}  // namespace

Status export_encrypted_backup_to(db::Connection& conn, const std::string& church_name, std::string_view password,
                                  const core::Clock& clock, json::StringSink& sink) {
  return write_encrypted_backup(conn, church_name, password, clock, sink);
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

Status export_backup_encrypted(AppState& state, json::StringSink& sink, const std::string& password) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(const std::string name, read_church_name(*db));
  return export_encrypted_backup_to(*db, name, password, state.clock(), sink);
}

Status import_backup_encrypted(AppState& state, const std::string& backup_json, const std::string& password,
                               bool replace) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(auto session, state.lock_session());
  if (!access::session_is_unlocked(*session, state.clock().now())) return fail(kImportLockedText);
  return import_encrypted_backup_json(*db, backup_json, password, replace);
}

}  // namespace awf::backup
