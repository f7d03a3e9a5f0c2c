/*
 * Tests the encrypted backup commands end to end through a TestApp: the exact envelope layout, a
 * fresh salt and nonce for each export, the password rule, which check fails first for malformed
 * envelopes, the single text for every authentication failure, checks on the decrypted document,
 * the session gate and argument errors. Envelopes come either from a real export or from Sealer,
 * which seals hand-made documents under one key derived once for the whole suite. The small with
 * helpers copy a good envelope, change a single field and write it back out, so that each case
 * differs from a valid envelope in one known way. Every failing import must leave the tables as
 * they were.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "backup/aes_gcm.hpp"
#include "backup/encrypted_backup.hpp"
#include "backup/export.hpp"
#include "backup/key_derivation.hpp"
#include "common/aes_gcm_seal.hpp"
#include "common/answers.hpp"
#include "common/backup_records.hpp"
#include "core/base64.hpp"
#include "core/sha256.hpp"
#include "support/backup_documents.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using backup::EncryptedBackupEnvelope;
using namespace std::chrono_literals;

// Fourteen characters, above the eight-character minimum; every envelope in the suite is sealed
// under it unless a case says otherwise.
constexpr const char* kPassword = "river-stone-42";
// The one text for every failure to authenticate, whatever the cause: a wrong password, or an
// altered salt, nonce, ciphertext or tag.
constexpr const char* kDecryptionFailed = "Decryption failed \u2014 wrong password or corrupted file.";

// Rows are given by position, so they follow each table's column order. m2's last name holds a
// non-ASCII character, and c2 is a voided contribution with its void time and reason filled in.
constexpr const char* kFixtureSql = R"(
  INSERT INTO households VALUES ('h1', 'Smith', 'c1', 'u1');
  INSERT INTO members VALUES
    ('m1', 'h1', 'Ann', 'Smith', 'ann@example.org', NULL, 1, 'c', 'u'),
    ('m2', NULL, 'Bo', 'Jon' || char(233) || 's', NULL, '555', 0, 'c', 'u');
  INSERT INTO funds VALUES ('fund_build', 'Building', 3);
  INSERT INTO pledges VALUES ('p1', 'm1', 'fund_build', 'Roof', 100000, '2026-01-01', NULL, 'c', 'u');
  INSERT INTO contributions VALUES
    ('c1', 'm1', 'fund_build', 'p1', 2500, '2026-02-01', 'CHECK', NULL, 'POSTED', NULL, NULL, 'c', 'u'),
    ('c2', 'm2', 'fund_tithe', NULL, 700, '2026-02-02', 'CASH', 'x', 'VOIDED', '2026-02-03T00:00:00+00:00', 'typo', 'c', 'u');
  INSERT INTO contribution_audit VALUES
    ('a1', 'c1', 'CREATE', 'admin', '{"amount_cents":2500,"gift_date":"2026-02-01"}', 'c');
)";

// Unlocks without hashing a PIN, so that the key derivations are the only costly work here.
void unlock(TestApp& app) {
  // The session is changed through the guard that lock_session returns, so all three fields are
  // set while the lock is held.
  auto session = app.state().lock_session();
  ASSERT_TRUE(session.ok());
  (*session)->actor = "admin";
  (*session)->unlocked = true;
  (*session)->unlocked_until = app.clock().now() + 8h;
}

std::string export_envelope(TestApp& app, const std::string& password = kPassword) {
  // The reply value is the envelope text itself, carried as a JSON string.
  return app.ok("export_backup_encrypted", {{"password", password}}).get<std::string>();
}

// replace defaults to true; false runs the same import as a merge.
bridge::Reply import(TestApp& app, const std::string& envelope, const std::string& password = kPassword,
                     bool replace = true) {
  return app.call("import_backup_encrypted", {{"backup_json", envelope}, {"password", password}, {"replace", replace}});
}

EncryptedBackupEnvelope parse(const std::string& text) {
  auto envelope = backup::read_envelope_text(text);
  EXPECT_TRUE(envelope.ok()) << envelope.error();
  // A parse failure is recorded by EXPECT_TRUE, and an empty envelope is returned so that the
  // calling test keeps running.
  return envelope.ok() ? *envelope : EncryptedBackupEnvelope{};
}

std::string flip_bit(std::string bytes, std::size_t at) {
  // XOR with 0x04 flips one bit of the byte; at() throws rather than write past the end of the
  // string.
  bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x04);
  return bytes;
}

// Seals any plaintext the way the export does, with one key derived for the whole suite, so
// that envelopes around hand-made documents cost no derivation of their own.
class Sealer {
 public:
  static Sealer& instance() {
    // A function-local static, so the costly key derivation runs once, on first use.
    static Sealer sealer;
    return sealer;
  }

  EncryptedBackupEnvelope seal(const std::string& plaintext) {
    nonce_[0]++;  // a new nonce for every envelope under the one key
    EncryptedBackupEnvelope e;
    e.format = backup::kEncryptedFormat;
    e.version = backup::kEncryptedVersion;
    e.kdf = backup::kEncryptedKdf;
    e.salt_b64 = core::base64_encode(salt_);
    e.nonce_b64 = core::base64_encode(std::string(nonce_.begin(), nonce_.end()));
    // Dereferenced unchecked: sealing is expected to succeed for any plaintext here.
    e.ciphertext_b64 = core::base64_encode(*backup::aes256_gcm_seal(key_.bytes(), nonce_, plaintext));
    // The checksum is taken over the plaintext, as the export does, so importing it checks the
    // bytes that come out of decryption.
    e.plaintext_checksum_sha256 = core::sha256_hex(plaintext);
    return e;
  }

 private:
  // salt_ is declared before key_, so it is already set when this initializer reads it; moving the
  // declarations would derive the key from an empty salt. value() throws if the derivation fails.
  Sealer() : key_(std::move(backup::derive_backup_key(kPassword, salt_)).value()) {}
  std::string salt_ = "sixteen byte sal";
  backup::BackupKey key_;
  // Starts at all zeros, so the first envelope sealed uses a first nonce byte of 1.
  std::array<std::uint8_t, backup::kGcmNonceBytes> nonce_{};
};

std::string sealed_text(const std::string& plaintext) {
  // Written in the same pretty layout that the export produces.
  return backup::write_envelope_pretty(Sealer::instance().seal(plaintext));
}

TEST(EncryptedBackup, RoundTripsThroughBothCommands) {
  TestApp source;
  source.exec(kFixtureSql);
  // The source is never unlocked: the export needs no unlocked session.
  const std::string envelope = export_envelope(source);

  // Nine lines: the braces and the seven members in order, two spaces in, no final line feed.
  const EncryptedBackupEnvelope e = parse(envelope);
  // The comparison is exact, so field order, indentation and the missing final line feed are all
  // part of the format.
  EXPECT_EQ(envelope,
            "{\n"
            "  \"format\": \"amberwickfold-desktop-backup-encrypted\",\n"
            "  \"version\": 1,\n"
            "  \"kdf\": \"argon2id\",\n"
            "  \"salt_b64\": \"" +
                e.salt_b64 +
                "\",\n"
                "  \"nonce_b64\": \"" +
                e.nonce_b64 +
                "\",\n"
                "  \"ciphertext_b64\": \"" +
                e.ciphertext_b64 +
                "\",\n"
                "  \"plaintext_checksum_sha256\": \"" +
                e.plaintext_checksum_sha256 +
                "\"\n"
                "}");
  // 16 salt bytes encode to 24 base64 characters: five full three-byte groups give 20, and the one
  // byte left over gives 2 more plus "==".
  EXPECT_EQ(e.salt_b64.size(), 24u);
  EXPECT_TRUE(e.salt_b64.ends_with("=="));
  // 16 characters with no padding decode to 12 bytes, the nonce length used for GCM.
  EXPECT_EQ(e.nonce_b64.size(), 16u);

  // The plaintext is exactly the plain export's document (same clock instant, same data).
  const std::string plain = source.ok("export_backup").get<std::string>();
  EXPECT_EQ(e.plaintext_checksum_sha256, core::sha256_hex(plain));
  const std::string sealed = *core::base64_decode(e.ciphertext_b64);
  // GCM leaves the length unchanged and appends its tag, so the decoded ciphertext is exactly one
  // tag longer than the plaintext.
  EXPECT_EQ(sealed.size(), plain.size() + backup::kGcmTagBytes);

  // Each mode imports into a fresh, empty app, so replacing and merging must both reproduce the
  // source tables exactly.
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replace" : "merge");
    TestApp target;
    unlock(target);
    const bridge::Reply reply = import(target, envelope, kPassword, replace);
    ASSERT_TRUE(reply.ok()) << reply.error();
    // A successful import answers with a JSON null.
    EXPECT_TRUE(bridge::reply_value(reply).is_null());
    EXPECT_EQ(target.dump_tables(), source.dump_tables());
  }
}

TEST(EncryptedBackup, EveryExportDrawsNewSaltAndNonce) {
  TestApp app;
  app.exec(kFixtureSql);
  const EncryptedBackupEnvelope first = parse(export_envelope(app));
  const EncryptedBackupEnvelope second = parse(export_envelope(app));
  EXPECT_NE(first.salt_b64, second.salt_b64);
  EXPECT_NE(first.nonce_b64, second.nonce_b64);
  // The ciphertext changes with the key and nonce even though the plaintext does not.
  EXPECT_NE(first.ciphertext_b64, second.ciphertext_b64);
  // Same data at the same instant: the same plaintext underneath.
  EXPECT_EQ(first.plaintext_checksum_sha256, second.plaintext_checksum_sha256);

  // The plaintext carries the export instant, so one millisecond on the test clock changes its
  // checksum.
  app.clock().advance(1ms);
  EXPECT_NE(parse(export_envelope(app)).plaintext_checksum_sha256, first.plaintext_checksum_sha256);
}

TEST(EncryptedBackup, PasswordNeedsEightCharacters) {
  TestApp app;
  // The minimum is counted in characters, not bytes, so a seven-character password is refused even
  // though it takes nine bytes.
  for (const char* password : {"", "1234567", "p\u00e4ssw\u00f6r"}) {  // the last is 7 characters in 9 bytes
    EXPECT_EQ(app.error("export_backup_encrypted", {{"password", password}}),
              "Backup password must be at least 8 characters.")
        << password;
  }
  // Exactly eight characters is enough.
  const std::string envelope = export_envelope(app, "12345678");
  unlock(app);
  const bridge::Reply reply = import(app, envelope, "12345678");
  EXPECT_TRUE(reply.ok()) << reply.error();
  // Import applies no length rule: the short password is used for a derivation and then fails to
  // authenticate.
  EXPECT_EQ(import(app, envelope, "1234567").error(), kDecryptionFailed);
}

TEST(EncryptedBackup, ExportFailsWithTheDatabaseText) {
  TestApp app;
  // A blob stored as the church name makes the plain export fail, and the encrypted export must
  // fail with the same text.
  app.exec("INSERT INTO church_profile (id, name, admin_pin_hash, created_at) VALUES (1, X'00', 'h', 'c')");
  const std::string name_error = app.error("export_backup");
  EXPECT_EQ(app.error("export_backup_encrypted", {{"password", kPassword}}), name_error);
  // The church name is read before the password is looked at.
  EXPECT_EQ(app.error("export_backup_encrypted", {{"password", "short"}}), name_error);

  TestApp other;
  other.exec(kFixtureSql);
  // A REAL amount where an integer is read makes reading the table fail.
  other.exec("UPDATE contributions SET amount_cents = 2.5 WHERE id = 'c1'");
  const std::string text = other.error("export_backup");
  EXPECT_EQ(other.error("export_backup_encrypted", {{"password", kPassword}}), text);
  EXPECT_NE(text.find("Invalid column type Real"), std::string::npos) << text;
  // The password is refused before any table is read.
  EXPECT_EQ(other.error("export_backup_encrypted", {{"password", "short"}}),
            "Backup password must be at least 8 characters.");
}

// Envelopes that fail before any key is derived; the first failing check names the text.
TEST(EncryptedBackup, RefusesMalformedEnvelopesInCheckOrder) {
  // The app is unlocked and filled first, so each refused envelope has something to leave
  // untouched.
  TestApp app;
  unlock(app);
  app.exec(kFixtureSql);
  const std::string before = app.dump_tables();
  const EncryptedBackupEnvelope good = Sealer::instance().seal(plain_document({}));

  struct Edit {
    std::optional<std::string> format{};
    std::optional<std::uint32_t> version{};
    std::optional<std::string> salt{}, nonce{}, ciphertext{};
  };
  // Only the fields an Edit sets are replaced; value_or keeps the good value for all the others.
  const auto with = [&](const Edit& edit) {
    EncryptedBackupEnvelope e = good;
    e.format = edit.format.value_or(e.format);
    e.version = edit.version.value_or(e.version);
    e.salt_b64 = edit.salt.value_or(e.salt_b64);
    e.nonce_b64 = edit.nonce.value_or(e.nonce_b64);
    e.ciphertext_b64 = edit.ciphertext.value_or(e.ciphertext_b64);
    return backup::write_envelope_pretty(e);
  };
  const std::string& salt = good.salt_b64;
  const std::string& nonce = good.nonce_b64;
  const std::string& sealed = good.ciphertext_b64;
  const std::string pretty = backup::write_envelope_pretty(good);
  std::string without_kdf = pretty;
  // Removes the whole kdf line, indentation and line feed included, leaving otherwise valid JSON.
  without_kdf.erase(without_kdf.find("  \"kdf\""), std::string("  \"kdf\": \"argon2id\",\n").size());

  struct Case {
    std::string envelope;
    std::string want;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"not json", "expected ident at line 1 column 2"},
      {"<envelope/>", "expected value at line 1 column 1"},
      {without_kdf, "missing field `kdf` at line 8 column 1"},
      {"[\"amberwickfold-desktop-backup-encrypted\", 1, \"argon2id\", \"\", \"\", \"\"]",
       "invalid length 6, expected struct EncryptedBackupEnvelope with 7 elements at line 1 column 69"},
      {"\"envelope\"",
       "invalid type: string \"envelope\", expected struct EncryptedBackupEnvelope at line 1 column 10"},
      {pretty + "x", "trailing characters at line 9 column 2"},
      {"{\"format\": 1}", "invalid type: integer `1`, expected a string at line 1 column 12"},
      {"{\"format\": \"a\", \"format\": \"b\"}", "duplicate field `format` at line 1 column 24"},
      {"{\"version\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {with({.format = std::string(backup::kEncryptedFormat) + " "}), "Unsupported encrypted backup format."},
      {with({.format = "amberwickfold-desktop-backup"}), "Unsupported encrypted backup format."},
      {with({.format = "AMBERWICKFOLD-DESKTOP-BACKUP-ENCRYPTED"}), "Unsupported encrypted backup format."},
      {with({.format = "x", .version = 2, .salt = "!"}), "Unsupported encrypted backup format."},
      {with({.version = 2, .salt = "!"}), "Unsupported encrypted backup version."},
      {with({.version = 0}), "Unsupported encrypted backup version."},
      {with({.salt = salt.substr(0, 8) + "\n" + salt.substr(8)}), "Invalid salt."},
      {with({.salt = salt.substr(0, 22)}), "Invalid salt."},  // the "==" left off
      {with({.salt = "c2FsdHNhbHRzYWx0c2FsdA", .nonce = "!"}), "Invalid salt."},
      {with({.salt = "c2FsdA-_"}), "Invalid salt."},
      {with({.nonce = nonce + "=", .ciphertext = "!"}), "Invalid nonce."},
      {with({.nonce = " " + nonce.substr(1)}), "Invalid nonce."},
      {with({.ciphertext = sealed.substr(0, sealed.size() - 1)}), "Invalid ciphertext."},
      {with({.ciphertext = sealed + "\r\n"}), "Invalid ciphertext."},
      // The derivation refuses a short salt before doing any work.
      {with({.salt = core::base64_encode("1234")}), "salt is too short"},
      {with({.salt = ""}), "salt is too short"},
      // The key is derived before the nonce's length is checked.
      {with({.salt = core::base64_encode("1234"), .nonce = core::base64_encode(std::string(16, 'n'))}),
       "salt is too short"},
  };
  // The error texts must match exactly, not merely be some failure.
  for (const Case& c : cases) {
    EXPECT_EQ(import(app, c.envelope).error(), c.want) << c.envelope;
  }
  // No refused envelope changed any table.
  EXPECT_EQ(app.dump_tables(), before);
}

// All four variants must import: the seven-element array form, a kdf value other than argon2id,
// trailing white space, and an extra unknown field placed before the real ones.
TEST(EncryptedBackup, AcceptsEveryReadableFormOfTheEnvelope) {
  const std::string document = plain_document({});
  const EncryptedBackupEnvelope e = Sealer::instance().seal(document);
  // The array lists the fields in the envelope's declared order, which the array form depends on.
  const nlohmann::json as_array = {
      e.format, e.version, e.kdf, e.salt_b64, e.nonce_b64, e.ciphertext_b64, e.plaintext_checksum_sha256};
  EncryptedBackupEnvelope other_kdf = e;
  other_kdf.kdf = "scrypt";
  const std::string variants[] = {
      as_array.dump(),
      backup::write_envelope_pretty(other_kdf),
      backup::write_envelope_pretty(e) + "\r\n\t ",
      "{\"extra\": [{\"deep\": [1, 2]}], " + backup::write_envelope_pretty(e).substr(1),
  };
  TestApp app;
  unlock(app);
  for (const std::string& text : variants) {
    const bridge::Reply reply = import(app, text);
    EXPECT_TRUE(reply.ok()) << reply.error() << "\n" << text;
  }
}

// A wrong password and any altered bit of the salt, nonce, ciphertext or tag fail alike.
TEST(EncryptedBackup, AuthenticationFailuresGiveTheDecryptionText) {
  // The bits are flipped in the decoded bytes and then re-encoded, so each altered envelope still
  // passes the base64 checks and fails only when it is authenticated.
  TestApp source;
  source.exec(kFixtureSql);
  const std::string envelope = export_envelope(source);
  const EncryptedBackupEnvelope good = parse(envelope);
  const std::string salt = *core::base64_decode(good.salt_b64);
  const std::string nonce = *core::base64_decode(good.nonce_b64);
  const std::string sealed = *core::base64_decode(good.ciphertext_b64);

  const auto with = [&](const std::function<void(EncryptedBackupEnvelope&)>& change) {
    EncryptedBackupEnvelope e = good;
    change(e);
    return backup::write_envelope_pretty(e);
  };
  struct Case {
    const char* what;
    std::string envelope;
    std::string password;
  } cases[] = {
      {"wrong password", envelope, "river-stone-43"},
      {"password with a trailing space", envelope, std::string(kPassword) + " "},
      {"empty password", envelope, ""},
      {"salt", with([&](auto& e) { e.salt_b64 = core::base64_encode(flip_bit(salt, 5)); }), kPassword},
      {"nonce", with([&](auto& e) { e.nonce_b64 = core::base64_encode(flip_bit(nonce, 11)); }), kPassword},
      {"ciphertext", with([&](auto& e) { e.ciphertext_b64 = core::base64_encode(flip_bit(sealed, 0)); }), kPassword},
      {"tag", with([&](auto& e) { e.ciphertext_b64 = core::base64_encode(flip_bit(sealed, sealed.size() - 1)); }),
       kPassword},
      {"tag cut short",
       with([&](auto& e) { e.ciphertext_b64 = core::base64_encode(sealed.substr(0, sealed.size() - 1)); }), kPassword},
      {"empty ciphertext", with([](auto& e) { e.ciphertext_b64 = ""; }), kPassword},
      {"15 bytes", with([](auto& e) { e.ciphertext_b64 = core::base64_encode(std::string(15, 'x')); }), kPassword},
  };
  // One target receives every bad envelope, so the checks below also show that the failures left
  // its state and data intact.
  TestApp target;
  unlock(target);
  const std::string before = target.dump_tables();
  for (const Case& c : cases) {
    EXPECT_EQ(import(target, c.envelope, c.password).error(), kDecryptionFailed) << c.what;
  }
  // A nonce of the wrong length decodes, but is refused once the key has been derived.
  EXPECT_EQ(import(target, with([&](auto& e) { e.nonce_b64 = core::base64_encode(std::string(16, 'n')); })).error(),
            "Invalid nonce.");
  EXPECT_EQ(target.dump_tables(), before);
  // The untouched envelope still imports into the same target after all the failures.
  EXPECT_TRUE(import(target, envelope).ok());
}

// The decrypted bytes are checked in order: the outer checksum, compared as an exact string so
// upper-case hex fails; then the inner JSON; then the inner format and inner checksum; and finally
// the rows, which the schema checks inside a transaction.
TEST(EncryptedBackup, ChecksTheDecryptedDocumentBeforeImportingIt) {
  TestApp source;
  source.exec(kFixtureSql);
  auto data = backup::read_backup_data(source.raw_db());
  ASSERT_TRUE(data.ok()) << data.error();
  const std::string document = plain_document(*data);

  TestApp app;
  unlock(app);
  // A row that no case's document contains, so replace mode would remove it if a failed import had
  // gone through.
  app.exec("INSERT INTO households VALUES ('h0', 'Kept', 'c', 'u')");
  const std::string before = app.dump_tables();

  EncryptedBackupEnvelope upper = Sealer::instance().seal(document);
  for (char& ch : upper.plaintext_checksum_sha256) ch = static_cast<char>(std::toupper(ch));
  EncryptedBackupEnvelope other = Sealer::instance().seal(document);
  other.plaintext_checksum_sha256 = core::sha256_hex(document + " ");

  std::string bad_byte_name = document;
  // 7 is the length of "\"Smith\"" with its quotes. The replacement is the same length, and
  // sealed_text checksums the altered bytes, so only the inner parse fails.
  bad_byte_name.replace(bad_byte_name.find("\"Smith\""), 7, "\"Smi\xff\"");
  std::string bad_checksum = document;
  // Same length and valid UTF-8, so parsing passes and only the document's own checksum no longer
  // matches.
  bad_checksum.replace(bad_checksum.find("\"Smith\""), 7, "\"Smyth\"");
  backup::BackupData bad_row = *data;
  bad_row.contributions[0].amount_cents = 0;  // refused by the schema inside the transaction

  struct Case {
    const char* what;
    std::string envelope;
    std::string want;
  } cases[] = {
      {"upper-case checksum", backup::write_envelope_pretty(upper), "Decrypted backup failed integrity check."},
      {"checksum of other bytes", backup::write_envelope_pretty(other), "Decrypted backup failed integrity check."},
      {"other JSON shape", sealed_text("{\"households\": []}"), "Invalid inner backup."},
      {"not JSON", sealed_text("plain words"), "Invalid inner backup."},
      {"empty plaintext", sealed_text(""), "Invalid inner backup."},
      {"invalid UTF-8 in a field", sealed_text(bad_byte_name), "Invalid inner backup."},
      {"inner format", sealed_text(plain_document(*data, "amberwickfold-desktop-backup-encrypted")),
       "Unsupported backup format."},
      {"inner checksum", sealed_text(bad_checksum), "Backup checksum mismatch \u2014 file may be corrupted."},
      {"row refused", sealed_text(plain_document(bad_row)), "CHECK constraint failed: amount_cents > 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import(app, c.envelope).error(), c.want) << c.what;
    // After every failure, including the schema refusal, the tables and the extra household are
    // unchanged.
    EXPECT_EQ(app.dump_tables(), before) << c.what;
  }
}

TEST(EncryptedBackup, InvalidUtf8InASkippedValueStillImports) {
  backup::BackupData data;
  data.households.push_back({"h9", "Lee", "c", "u"});
  std::string document = plain_document(data);
  // Inserted right after the opening brace, so the document is assumed to start with '{'. The
  // value holds a lone 0xE9 byte, which is not valid UTF-8.
  document.insert(1, "\n  \"note\": \"caf\xe9\",");  // a Latin-1 byte in a key no reader takes
  TestApp app;
  unlock(app);
  const bridge::Reply reply = import(app, sealed_text(document));
  ASSERT_TRUE(reply.ok()) << reply.error();
  // The unread key did not stop the import, and the real row arrived.
  EXPECT_EQ(app.text("SELECT name FROM households WHERE id = 'h9'"), "Lee");
}

TEST(EncryptedBackup, ImportNeedsAnUnlockedSession) {
  // A document with one household and the other five collections empty.
  const std::string envelope = sealed_text(plain_document({{{"h9", "Lee", "c", "u"}}, {}, {}, {}, {}, {}}));
  TestApp app;
  const std::string before = app.dump_tables();
  // The session is checked before the envelope is even parsed.
  EXPECT_EQ(import(app, "not even json").error(), "Unlock with admin PIN to import.");
  EXPECT_EQ(import(app, envelope).error(), "Unlock with admin PIN to import.");

  unlock(app);
  {
    auto session = app.state().lock_session();
    ASSERT_TRUE(session.ok());
    (*session)->unlocked_until = app.clock().now();
  }
  // One nanosecond past unlocked_until, the session counts as locked.
  app.clock().advance(1ns);
  EXPECT_EQ(import(app, envelope).error(), "Unlock with admin PIN to import.");
  EXPECT_EQ(app.dump_tables(), before);

  // At exactly unlocked_until the session is still open, so the comparison includes the end
  // instant.
  app.clock().advance(-1ns);  // at the very instant the session still counts as unlocked
  EXPECT_TRUE(import(app, envelope).ok());
}

TEST(EncryptedBackup, AnExceptionWhileALockIsHeldLeavesBothCommandsWorking) {
  TestApp app;
  app.setup_and_unlock();
  // Each command is called after an exception was thrown while the matching lock was held, so
  // neither lock is left unusable.
  app.throw_holding_db_lock();
  const std::string envelope = app.ok("export_backup_encrypted", {{"password", kPassword}}).get<std::string>();
  app.throw_holding_session_lock();
  // After the session-lock exception, import answers as for a locked session until unlock_session
  // is called.
  EXPECT_EQ(import(app, envelope).error(), "Unlock with admin PIN to import.");
  app.ok("unlock_session", {{"admin_pin", "123456"}});
  EXPECT_TRUE(import(app, envelope).ok());
}

// The bridge names both the argument and the command. replace has no default at the bridge, even
// though the import helper here always passes it.
TEST(EncryptedBackup, BridgeRefusesMissingOrIllTypedArguments) {
  TestApp app;
  EXPECT_EQ(app.error("export_backup_encrypted"),
            "invalid args `password` for command `export_backup_encrypted`: "
            "command export_backup_encrypted missing required key password");
  EXPECT_EQ(app.error("import_backup_encrypted", {{"backup_json", "{}"}, {"password", 12345678}, {"replace", true}}),
            "invalid args `password` for command `import_backup_encrypted`: "
            "invalid type: integer `12345678`, expected a string");
  EXPECT_EQ(app.error("import_backup_encrypted", {{"backup_json", "{}"}, {"password", kPassword}}),
            "invalid args `replace` for command `import_backup_encrypted`: "
            "command import_backup_encrypted missing required key replace");
}

}  // namespace
}  // namespace awf::testing
