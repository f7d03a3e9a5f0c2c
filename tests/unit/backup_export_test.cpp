/*
 * Checks the plain backup document, both the writer and the export command. Fixed data must give
 * byte-exact pretty and compact text. The checksum must be SHA-256 hex over the compact text of
 * the data alone. String escaping and the full signed 64-bit range are covered. Each export
 * query's columns must match its record's fields in order. The command must carry stored rows and
 * fail the whole export on a value of the wrong storage class or on invalid UTF-8.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backup/checksum.hpp"
#include "backup/document_writer.hpp"
#include "backup/export.hpp"
#include "core/record_fields.hpp"
#include "core/sha256.hpp"
#include "support/backup_documents.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using backup::BackupData;
using backup::DesktopBackup;

// With no rows, the compact text is the six arrays in fixed order with no whitespace, which comes
// to 97 bytes.
constexpr const char* kEmptyCompact =
    R"({"households":[],"members":[],"funds":[],"pledges":[],"contributions":[],"contribution_audit":[]})";

// The export command's document, parsed.
nlohmann::ordered_json export_document(TestApp& app) {
  // The reply value is a JSON string whose contents are the document, so it is parsed twice;
  // ordered_json keeps the written key order for dump comparisons.
  const auto reply = app.ok("export_backup");
  EXPECT_TRUE(reply.is_string());
  return nlohmann::ordered_json::parse(reply.get<std::string>());
}

TEST(BackupWriter, EmptyDataIsNinetySevenCompactBytesAndItsChecksum) {
  const BackupData empty;
  EXPECT_EQ(compact_text(empty), kEmptyCompact);
  EXPECT_EQ(std::string(kEmptyCompact).size(), 97u);
  // The checksum is taken over this compact text, as the range test below asserts for other data.
  EXPECT_EQ(backup::backup_data_checksum(empty), "1a27d575e5f30b42310452c7c7f920c0b8c04eb58803e3cb3050f5ec07542c59");
}

TEST(BackupWriter, PrettyAndCompactFormsAreByteExact) {
  DesktopBackup doc;
  doc.format = backup::kBackupFormat;
  doc.version = 1;
  doc.exported_at = "2026-03-01T10:00:00+00:00";
  doc.church_name = "Grace";
  doc.checksum_sha256 = "abc";
  // Record initializers fill fields in declaration order, which is also the order the writer emits
  // them.
  doc.data.households = {{"h1", "Smith", "c1", "u1"}, {"h2", "Jones", "c2", "u2"}};
  doc.data.members = {{"m1", std::nullopt, "Ann", "Lee", std::nullopt, std::nullopt, false, "c", "u"}};
  doc.data.funds = {{"f1", "Tithes", -5}};

  // The pretty form indents two spaces per level, puts one field per line, writes empty arrays
  // inline as [] and has no trailing newline.
  EXPECT_EQ(backup::write_backup_pretty(doc), R"({
  "format": "amberwickfold-desktop-backup",
  "version": 1,
  "exported_at": "2026-03-01T10:00:00+00:00",
  "church_name": "Grace",
  "checksum_sha256": "abc",
  "data": {
    "households": [
      {
        "id": "h1",
        "name": "Smith",
        "created_at": "c1",
        "updated_at": "u1"
      },
      {
        "id": "h2",
        "name": "Jones",
        "created_at": "c2",
        "updated_at": "u2"
      }
    ],
    "members": [
      {
        "id": "m1",
        "household_id": null,
        "first_name": "Ann",
        "last_name": "Lee",
        "email": null,
        "phone": null,
        "active": false,
        "created_at": "c",
        "updated_at": "u"
      }
    ],
    "funds": [
      {
        "id": "f1",
        "name": "Tithes",
        "sort_order": -5
      }
    ],
    "pledges": [],
    "contributions": [],
    "contribution_audit": []
  }
})");

  // Only the data object is written here, without the header fields, because this is the text the
  // checksum covers.
  EXPECT_EQ(compact_text(doc.data),
            R"({"households":[{"id":"h1","name":"Smith","created_at":"c1","updated_at":"u1"},)"
            R"({"id":"h2","name":"Jones","created_at":"c2","updated_at":"u2"}],)"
            R"("members":[{"id":"m1","household_id":null,"first_name":"Ann","last_name":"Lee","email":null,)"
            R"("phone":null,"active":false,"created_at":"c","updated_at":"u"}],)"
            R"("funds":[{"id":"f1","name":"Tithes","sort_order":-5}],)"
            R"("pledges":[],"contributions":[],"contribution_audit":[]})");
}

TEST(BackupWriter, EscapesOnlyQuoteBackslashAndControlBytes) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"a\"b\\c\td\ne", R"("a\"b\\c\td\ne")"},
      {"\b\f\r", R"("\b\f\r")"},
      {std::string("\x00\x01\x0b\x1b\x1f", 5), R"("\u0000\u0001\u000b\u001b\u001f")"},
      {"\x7f/ \xc3\xa9\xe2\x80\x94\xf0\x9f\x98\x80", "\"\x7f/ \xc3\xa9\xe2\x80\x94\xf0\x9f\x98\x80\""},
      {R"({"amount_cents":500})", R"("{\"amount_cents\":500}")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    std::string out;
    core::append_json_string(out, c.text);
    EXPECT_EQ(out, c.written);
  }
}

TEST(BackupWriter, WritesWholeSignedRangeAndChecksumsRawUtf8) {
  BackupData data;
  // The int64 extremes must appear with every digit, which a round trip through a double would not
  // preserve.
  data.funds = {{"lo", "Caf\xc3\xa9", std::numeric_limits<std::int64_t>::min()}};
  data.pledges = {{"p", "m", "f", "L", std::numeric_limits<std::int64_t>::max(), "2026-01-01", std::nullopt, "c", "u"}};
  const std::string compact = compact_text(data);
  EXPECT_NE(compact.find(R"({"id":"lo","name":"Caf)"
                         "\xc3\xa9"
                         R"(","sort_order":-9223372036854775808})"),
            std::string::npos)
      << compact;
  EXPECT_NE(compact.find(R"("target_cents":9223372036854775807,)"), std::string::npos) << compact;
  EXPECT_EQ(backup::backup_data_checksum(data), core::sha256_hex(compact));
}

// Rows are read column by column in field order, so each query must select exactly the
// record's fields, in that order.
template <class Row>
std::vector<std::string> field_names() {
  std::vector<std::string> names;
  // Fields are visited in declaration order, so names[i] is the name of the record's i-th field.
  awf::core::for_each_field<Row>([&](const auto& f) { names.emplace_back(f.name); });
  return names;
}

TEST(BackupExport, QueriesSelectEachRecordsFieldsInOrder) {
  const std::vector<std::vector<std::string>> fields = {
      field_names<backup::HouseholdRow>(), field_names<backup::MemberRow>(),       field_names<backup::FundRow>(),
      field_names<backup::PledgeRow>(),    field_names<backup::ContributionRow>(), field_names<backup::AuditRow>()};
  TestApp app;
  // Index t pairs each query with the record list above, so kExportQueries must run households,
  // members, funds, pledges, contributions, audit.
  for (std::size_t t = 0; t < backup::kExportQueries.size(); ++t) {
    auto stmt = app.raw_db().prepare(backup::kExportQueries[t]);
    ASSERT_TRUE(stmt.ok()) << stmt.error();
    std::vector<std::string> columns;
    // Column names come from the prepared statement alone; no row is stepped.
    for (int i = 0; i < sqlite3_column_count(stmt->raw()); ++i)
      columns.emplace_back(sqlite3_column_name(stmt->raw(), i));
    EXPECT_EQ(columns, fields[t]) << backup::kExportQueries[t];
  }
}

TEST(BackupExport, BeforeSetupUsesDefaultNameAndDefaultFunds) {
  TestApp app;  // no church, session locked
  const std::string text = app.ok("export_backup").get<std::string>();
  ASSERT_FALSE(text.empty());
  // The document ends at its closing brace with no newline.
  EXPECT_NE(text.back(), '\n');
  const auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(doc["format"], "amberwickfold-desktop-backup");
  EXPECT_EQ(doc["version"], 1);
  // This is the test clock's starting instant, and it has no fractional part.
  EXPECT_EQ(doc["exported_at"], "2026-03-01T10:00:00+00:00");
  EXPECT_EQ(doc["church_name"], "Church");
  // The three default funds already exist before setup, with sort orders 0 to 2.
  EXPECT_EQ(doc["data"]["funds"].dump(), R"([{"id":"fund_tithe","name":"Tithes","sort_order":0},)"
                                         R"({"id":"fund_offering","name":"Offerings","sort_order":1},)"
                                         R"({"id":"fund_missions","name":"Missions","sort_order":2}])");
  // An empty array sits on its own line at four-space indent.
  EXPECT_NE(text.find("\n    \"households\": [],\n"), std::string::npos);
}

TEST(BackupExport, CarriesEveryRowAsStoredWithChecksumOfTheRecords) {
  TestApp app;
  // Quotes in the church name check that the header strings are escaped too.
  app.setup_and_unlock("Grace \"Chapel\"");
  app.ok("lock_session");  // the export needs no unlocked session
  app.exec(R"(
    INSERT INTO households VALUES ('h_a', 'adams', 'c', 'u'), ('h_z', 'Zion', 'c', 'u'), ('h_e', ')"
           "\xc3\x89glise"
           R"(', 'c', 'u');
    INSERT INTO members VALUES ('m1', NULL, 'Ann', 'Lee', NULL, NULL, 2, 'c', 'u'),
                               ('m2', 'h_a', ' Bo ', 'Yu', 'b@x', '555', 0, 'c', 'u');
    UPDATE funds SET sort_order = -5 WHERE id = 'fund_missions';
    INSERT INTO pledges VALUES ('p1', 'm1', 'fund_tithe', 'Roof', 9223372036854775807, '2026-01-01', NULL, 'c', 'u');
    INSERT INTO contributions VALUES
      ('c1', 'm1', 'fund_tithe', 'p1', 500, '2026-02-01', 'CASH', NULL, 'VOIDED', 'v', 'typo', 'c', 'u');
    INSERT INTO contribution_audit VALUES ('a1', 'c1', 'CREATE', 'admin', '{"amount_cents":500}', 'c');
  )");

  const std::string text = app.ok("export_backup").get<std::string>();
  const auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(doc["church_name"], "Grace \"Chapel\"");
  const auto& d = doc["data"];
  // Households by byte order of their names; funds by sort order.
  EXPECT_EQ(d["households"][0]["name"], "Zion");
  EXPECT_EQ(d["households"][1]["name"], "adams");
  EXPECT_EQ(d["households"][2]["name"], "\xc3\x89glise");
  // Its sort order of -5 sorts before the default 0, 1 and 2.
  EXPECT_EQ(d["funds"][0]["id"], "fund_missions");
  EXPECT_EQ(d["funds"][0]["sort_order"], -5);
  // The stored integer 2 is written as true, so any nonzero value counts as active.
  EXPECT_EQ(d["members"].dump(),
            R"([{"id":"m1","household_id":null,"first_name":"Ann","last_name":"Lee","email":null,"phone":null,)"
            R"("active":true,"created_at":"c","updated_at":"u"},)"
            R"({"id":"m2","household_id":"h_a","first_name":" Bo ","last_name":"Yu","email":"b@x","phone":"555",)"
            R"("active":false,"created_at":"c","updated_at":"u"}])");
  EXPECT_EQ(d["pledges"][0]["target_cents"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(d["contributions"][0]["status"], "VOIDED");
  EXPECT_EQ(d["contributions"][0]["memo"], nullptr);
  EXPECT_EQ(d["contribution_audit"][0]["detail_json"], R"({"amount_cents":500})");
  // detail_json stays a JSON string holding escaped text; it is not embedded as an object.
  EXPECT_NE(text.find(R"("detail_json": "{\"amount_cents\":500}")"), std::string::npos);
  EXPECT_NE(text.find("\"name\": \"\xc3\x89glise\""), std::string::npos);

  auto data = backup::read_backup_data(app.raw_db());
  ASSERT_TRUE(data.ok()) << data.error();
  // The checksum is recomputed from a fresh read of the rows, tying it to the records rather than
  // to the pretty text.
  EXPECT_EQ(doc["checksum_sha256"], backup::backup_data_checksum(*data));

  // Another export of the unchanged database differs only in its instant.
  app.clock().advance(std::chrono::milliseconds(1500));
  const auto again = export_document(app);
  // Milliseconds appear once the instant has a fraction: 10:00:00 plus 1500 ms reads 10:00:01.500.
  EXPECT_EQ(again["exported_at"], "2026-03-01T10:00:01.500+00:00");
  EXPECT_EQ(again["data"].dump(), doc["data"].dump());
  // exported_at lies outside the checksum's input, so the checksum does not move with the clock.
  EXPECT_EQ(again["checksum_sha256"], doc["checksum_sha256"]);
}

TEST(BackupExport, ColumnOfAnotherStorageClassFailsTheWholeExport) {
  struct Case {
    const char* sql;
    const char* error;
  };
  // Each error gives the storage class found, the zero-based column index in the query and the
  // column's name; text that is not valid UTF-8 gets its own message.
  const Case cases[] = {
      {"INSERT INTO contributions VALUES ('c1', 'm', 'f', NULL, 5.5, 'd', 'CASH', NULL, 'POSTED', NULL, NULL, 'c', "
       "'u')",
       "Invalid column type Real at index: 4, name: amount_cents"},
      {"INSERT INTO households VALUES ('h1', x'41', 'c', 'u')", "Invalid column type Blob at index: 1, name: name"},
      {"INSERT INTO members VALUES ('m1', NULL, 'A', 'B', x'00', NULL, 1, 'c', 'u')",
       "Invalid column type Blob at index: 4, name: email"},
      {"INSERT INTO members VALUES ('m1', NULL, 'A', 'B', NULL, NULL, 'yes', 'c', 'u')",
       "Invalid column type Text at index: 6, name: active"},
      {"INSERT INTO funds VALUES ('f9', 'Odd', '1st')", "Invalid column type Text at index: 2, name: sort_order"},
      {"INSERT INTO pledges VALUES ('p1', 'm', 'f', 'L', 100, 'd', x'37', 'c', 'u')",
       "Invalid column type Blob at index: 6, name: end_date"},
      {"INSERT INTO contribution_audit VALUES ('a1', 'c', 'CREATE', 'admin', CAST(x'ff' AS TEXT), 'c')",
       "Invalid UTF-8 text at index: 4, name: detail_json"},
  };
  for (const Case& c : cases) {
    // A fresh app per case leaves exactly one bad row, and no setup is needed because export runs
    // before setup.
    TestApp app;
    app.exec(c.sql);
    EXPECT_EQ(app.error("export_backup"), c.error) << c.sql;
  }
}

TEST(BackupExport, ChurchNameThatIsNotTextFailsTheExport) {
  TestApp app;
  app.exec("INSERT INTO church_profile VALUES (1, x'47', 'hash', 'c')");
  // Index 0 is the name's place in the profile query's result, not its place among the table's
  // columns.
  EXPECT_EQ(app.error("export_backup"), "Invalid column type Blob at index: 0, name: name");
}

}  // namespace
}  // namespace awf::testing
