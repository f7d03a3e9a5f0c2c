// The streamed export against the record-by-record path it replaced: the rows read into records,
// the checksum taken over their compact text, the pretty document written from the records, and
// the reply escaping that whole text once more.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "backup/aes_gcm.hpp"
#include "backup/encrypted_backup.hpp"
#include "backup/export.hpp"
#include "backup/export_stream.hpp"
#include "backup/key_derivation.hpp"
#include "bridge/reply.hpp"
#include "common/answers.hpp"
#include "common/backup_records.hpp"
#include "core/base64.hpp"
#include "core/sha256.hpp"
#include "core/timestamp.hpp"
#include "db/connection.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

// Texts a church's data may hold that the writers must escape, or must leave alone.
std::vector<std::string> hostile_texts() {
  std::string controls;
  for (int b = 0; b < 0x20; ++b) controls += static_cast<char>(b);
  controls += '\x7f';
  std::string long_text;
  for (int i = 0; long_text.size() < 300000; ++i) {
    long_text += "line " + std::to_string(i) + " \"quoted\" back\\slash\ttab \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\n";
  }
  return {
      "",
      "plain",
      "\"",
      "\\",
      "\\\"",
      "say \"hi\" \\ bye",
      "end with backslash\\",
      controls,
      std::string("nul\0inside", 10),
      "\xc3\x89glise \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
      "\xe2\x80\x8f"
      "rtl mark \xe2\x80\xae override \xe2\x80\xac pop",
      "\xe2\x80\xa8 line and paragraph separators \xe2\x80\xa9",
      "\xef\xbb\xbf"
      "bom",
      "</script><!-- {\"ok\":1} -->",
      "12345678\"12345678\\12345678\n",
      long_text,
  };
}

void fill_hostile(TestApp& app) {
  db::Connection& conn = app.raw_db();
  const std::vector<std::string> texts = hostile_texts();
  ASSERT_TRUE(conn.execute_batch("PRAGMA foreign_keys = OFF").ok());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string n = std::to_string(i);
    const std::string& t = texts[i];
    const std::string& u = texts[(i + 1) % texts.size()];
    auto put = [&](auto result) { ASSERT_TRUE(result.ok()) << result.error(); };
    put(db::execute(conn, "INSERT INTO households VALUES (?1, ?2, ?3, ?4)", "h" + n, t, u, "u"));
    put(db::execute(conn, "INSERT INTO members VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", t + "m" + n,
                    i % 2 ? std::optional<std::string>{} : std::optional<std::string>("h" + n), t, u,
                    i % 3 ? std::optional<std::string>(t) : std::nullopt, std::optional<std::string>{},
                    static_cast<std::int64_t>(i % 3), "c", t));
    put(db::execute(conn, "INSERT INTO funds VALUES (?1, ?2, ?3)", "f" + n, t,
                    i == 0 ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(i) - 5));
    put(db::execute(conn, "INSERT INTO pledges VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", "p" + n, "m", "f", t,
                    std::numeric_limits<std::int64_t>::max(), u, i % 2 ? std::optional<std::string>(t) : std::nullopt,
                    "c", "u"));
    put(db::execute(conn, "INSERT INTO contributions VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                    "c" + n, "m", "f", std::optional<std::string>{}, static_cast<std::int64_t>(i + 1), u, t,
                    std::optional<std::string>(t), i % 2 ? "VOIDED" : "POSTED",
                    i % 2 ? std::optional<std::string>(u) : std::nullopt,
                    i % 2 ? std::optional<std::string>(t) : std::nullopt, "c", "u"));
    put(db::execute(conn, "INSERT INTO contribution_audit VALUES (?1, ?2, ?3, ?4, ?5, ?6)", "a" + n, "c" + n, "CREATE",
                    t, "{\"memo\":" + nlohmann::json(t).dump() + "}", "c"));
  }
  // Enough plain rows that the checksum's text goes to the hash in many pieces.
  ASSERT_TRUE(conn.execute_batch(R"(
    WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000)
    INSERT INTO contribution_audit SELECT 'bulk' || i, 'c1', 'VOID', 'admin', '{"i":' || i || '}', 'c' FROM k;
  )")
                  .ok());
}

void set_hostile_name(TestApp& app) {
  const auto set = db::execute(app.raw_db(), "UPDATE church_profile SET name = ?1",
                               "Grace \"Chapel\" \\ \xe2\x80\x8f\x01\n \xc3\x89glise");
  ASSERT_TRUE(set.ok()) << set.error();
}

// The document and its reply as the record path made them.
struct OldExport {
  std::string document;
  std::string reply;
};

OldExport old_export(TestApp& app, const std::string& church_name) {
  auto data = backup::read_backup_data(app.raw_db());
  EXPECT_TRUE(data.ok()) << data.error();
  backup::DesktopBackup doc;
  doc.format = backup::kBackupFormat;
  doc.version = backup::kBackupVersion;
  doc.exported_at = core::now_rfc3339(app.clock());
  doc.church_name = church_name;
  doc.data = std::move(*data);
  doc.checksum_sha256 = backup::backup_data_checksum(doc.data);
  OldExport old;
  old.document = backup::write_backup_pretty(doc);
  old.reply = bridge::reply_envelope_text(bridge::Reply::value_of(old.document));
  return old;
}

std::string request(const char* command, const nlohmann::json& args = nlohmann::json::object()) {
  return nlohmann::json{{"command", command}, {"args", args}}.dump();
}

using testing_sinks::Kept;
using testing_sinks::PassedOn;

// Passes its bytes on into a text it can still write over, as a file can be.
class Mended final : public awf::json::StringSink {
 public:
  explicit Mended(awf::json::StringForm form, bool mends = true) : awf::json::StringSink(form), mends_(mends) {}
  bool can_mend() const override { return true; }
  void write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
  }
  bool mend(std::size_t offset, std::string_view bytes) override {
    if (!mends_ || offset + bytes.size() > text.size()) return false;
    text.replace(offset, bytes.size(), bytes);
    return true;
  }
  bool take_back() override {
    text.clear();
    ++taken_back;
    return true;
  }
  std::string text;
  int writes = 0;
  int taken_back = 0;

 private:
  bool mends_;
};

// The inside of a string envelope: what the export writes into an escaping sink.
std::string inside_of(const std::string& envelope) {
  return envelope.substr(bridge::kOkStringOpen.size(),
                         envelope.size() - bridge::kOkStringOpen.size() - bridge::kOkStringClose.size());
}

TEST(BackupExportStream, DocumentAndReplyAreTheRecordPathsBytes) {
  for (const bool hostile : {false, true}) {
    TestApp app;
    if (hostile) {
      app.setup_and_unlock();
      set_hostile_name(app);
      fill_hostile(app);
    }
    // Before setup the profile is missing and the default name is written.
    const std::string name = hostile ? app.text("SELECT name FROM church_profile") : backup::kDefaultChurchName;
    const OldExport old = old_export(app, name);
    ASSERT_FALSE(old.document.empty());

    // Into a sink that keeps the text whole (after what it held) and into one that passes the
    // pieces on, in both forms: the same bytes.
    for (const auto form : {awf::json::StringForm::Raw, awf::json::StringForm::Escaped}) {
      const std::string want = form == awf::json::StringForm::Raw ? old.document : inside_of(old.reply);
      Kept kept(form, "held");
      ASSERT_TRUE(backup::export_backup_to(app.raw_db(), name, app.clock(), kept).ok());
      EXPECT_TRUE(kept.text == "held" + want) << "hostile: " << hostile;
      PassedOn passed(form);
      ASSERT_TRUE(backup::export_backup_to(app.raw_db(), name, app.clock(), passed).ok());
      EXPECT_TRUE(passed.text == want) << "hostile: " << hostile;
      Mended mended(form);
      ASSERT_TRUE(backup::export_backup_to(app.raw_db(), name, app.clock(), mended).ok());
      EXPECT_TRUE(mended.text == want) << "hostile: " << hostile;
      if (hostile) {
        EXPECT_GT(passed.writes, 1) << "a large document goes in pieces";
        EXPECT_GT(mended.writes, 1) << "a large document goes in pieces";
      }
    }
    // The command as the window and bridge-host meet it.
    EXPECT_TRUE(answer_request_text(app.state(), request("export_backup")) == old.reply) << "hostile: " << hostile;
    EXPECT_TRUE(answer_request_passed_on(app.state(), request("export_backup")) == old.reply) << "hostile: " << hostile;
  }
}

TEST(BackupExportStream, FailedRowLeavesTheTextAsItWas) {
  TestApp app;
  app.setup_and_unlock();
  fill_hostile(app);
  app.exec("INSERT INTO contribution_audit VALUES ('z', 'c1', 'CREATE', 'admin', CAST(x'c328' AS TEXT), 'c')");
  const std::string refused = "Invalid UTF-8 text at index: 4, name: detail_json";
  for (const auto form : {awf::json::StringForm::Raw, awf::json::StringForm::Escaped}) {
    Kept kept(form, "kept");
    const Status status = backup::export_backup_to(app.raw_db(), "Grace", app.clock(), kept);
    EXPECT_EQ(status.error(), refused);
    EXPECT_EQ(kept.text, "kept");
    // The bad row is the last one read: a sink that passes its bytes on has still been given none.
    PassedOn passed(form);
    EXPECT_EQ(backup::export_backup_to(app.raw_db(), "Grace", app.clock(), passed).error(), refused);
    EXPECT_EQ(passed.writes, 0);
    EXPECT_EQ(backup::export_encrypted_backup_to(app.raw_db(), "Grace", "river-stone-42", app.clock(), passed).error(),
              refused);
    EXPECT_EQ(passed.writes, 0);
    // A sink that can mend was given the rows before the bad one, and takes them all back.
    Mended mended(form);
    EXPECT_EQ(backup::export_backup_to(app.raw_db(), "Grace", app.clock(), mended).error(), refused);
    EXPECT_GT(mended.writes, 0);
    EXPECT_EQ(mended.taken_back, 1);
    EXPECT_EQ(mended.text, "");
  }
  for (const char* command : {"export_backup", "export_backup_encrypted"}) {
    const std::string req = request(command, {{"password", "river-stone-42"}});
    const std::string want = R"({"error":")" + refused + R"("})";
    EXPECT_EQ(answer_request_text(app.state(), req), want);
    EXPECT_EQ(answer_request_passed_on(app.state(), req), want);
  }
}

// The checksum cannot be written into a document already given: the export fails, so the reply
// that carries it breaks off instead of ending with digits that were never the checksum.
TEST(BackupExportStream, UnmendedChecksumFailsTheExport) {
  TestApp app;
  app.setup_and_unlock();
  Mended unmended(awf::json::StringForm::Escaped, /*mends=*/false);
  EXPECT_EQ(backup::export_backup_to(app.raw_db(), "Grace", app.clock(), unmended).error(),
            "The backup's checksum could not be written.");
  EXPECT_GT(unmended.writes, 0);
}

TEST(BackupExportStream, EncryptedReplyIsItsEnvelopeEscapedOnce) {
  TestApp app;
  app.setup_and_unlock();
  set_hostile_name(app);
  fill_hostile(app);
  const std::string name = app.text("SELECT name FROM church_profile");
  const OldExport old = old_export(app, name);

  const std::string req = request("export_backup_encrypted", {{"password", "river-stone-42"}});
  const std::string reply = answer_request_text(app.state(), req);
  const std::string envelope_text = nlohmann::json::parse(reply).at("ok").get<std::string>();
  EXPECT_TRUE(reply == bridge::reply_envelope_text(bridge::Reply::value_of(envelope_text)));
  // Passed on in pieces, the same envelope but for its fresh salt, nonce and ciphertext.
  const std::string passed_on = answer_request_passed_on(app.state(), req);
  const std::string passed_text = nlohmann::json::parse(passed_on).at("ok").get<std::string>();
  EXPECT_TRUE(passed_on == bridge::reply_envelope_text(bridge::Reply::value_of(passed_text)));
  auto passed_envelope = backup::read_envelope_text(passed_text);
  ASSERT_TRUE(passed_envelope.ok()) << passed_envelope.error();
  EXPECT_EQ(passed_envelope->plaintext_checksum_sha256, core::sha256_hex(old.document));
  EXPECT_EQ(passed_envelope->ciphertext_b64.size(), (old.document.size() + backup::kGcmTagBytes + 2) / 3 * 4);
  auto envelope = backup::read_envelope_text(envelope_text);
  ASSERT_TRUE(envelope.ok()) << envelope.error();
  EXPECT_TRUE(backup::write_envelope_pretty(*envelope) == envelope_text);

  // Its plaintext is the plain export's document, byte for byte (the clock has not moved).
  const auto salt = core::base64_decode(envelope->salt_b64);
  const auto nonce = core::base64_decode(envelope->nonce_b64);
  const auto sealed = core::base64_decode(envelope->ciphertext_b64);
  ASSERT_TRUE(salt && nonce && sealed && nonce->size() == backup::kGcmNonceBytes);
  auto key = backup::derive_backup_key("river-stone-42", *salt);
  ASSERT_TRUE(key.ok());
  const auto plaintext =
      backup::aes256_gcm_open(key->bytes(),
                              std::span<const std::uint8_t, backup::kGcmNonceBytes>(
                                  reinterpret_cast<const std::uint8_t*>(nonce->data()), backup::kGcmNonceBytes),
                              *sealed);
  ASSERT_TRUE(plaintext.has_value());
  EXPECT_TRUE(*plaintext == old.document);
  EXPECT_EQ(envelope->plaintext_checksum_sha256, core::sha256_hex(old.document));
}

}  // namespace
}  // namespace awf::testing
