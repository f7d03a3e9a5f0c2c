/*
 * Tests the import_backup command end to end through TestApp. Each document comes either from
 * exporting an app filled by a fixture or from plain_document over a BackupData taken with
 * read_data, and is sometimes rewritten as JSON before it is imported in replace or merge mode.
 * The tests then compare record dumps, schema text, file inodes or exact error texts against
 * snapshots taken beforehand. A failed import must leave every dump byte for byte as it was, and a
 * passing one must reproduce the source's records. The helpers at the top wrap the bridge call,
 * the table dumps and raw query reads that the tests share.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "backup/export.hpp"
#include "backup/import.hpp"
#include "backup/import_check.hpp"
#include "common/answers.hpp"
#include "common/backup_records.hpp"
#include "db/planner.hpp"
#include "db/replacement_file.hpp"
#include "support/backup_documents.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using backup::BackupData;
using ojson = nlohmann::ordered_json;

// Every table filled, optional columns both set and NULL, a voided gift and an inactive member.
constexpr const char* kFixtureSql = R"(
  INSERT INTO households VALUES ('h1', 'Smith', 'c1', 'u1'), ('h2', 'Jones "J"', 'c2', 'u2');
  INSERT INTO members VALUES
    ('m1', 'h1', 'Ann', 'Smith', 'ann@example.org', NULL, 1, 'c', 'u'),
    ('m2', NULL, 'Bo', 'Jones', NULL, '555', 0, 'c', 'u'),
    ('m3', 'h2', 'Cy', 'Jon' || char(233) || 's', NULL, NULL, 1, 'c', 'u');
  INSERT INTO funds VALUES ('fund_build', 'Building', 3);
  INSERT INTO pledges VALUES
    ('p1', 'm1', 'fund_build', 'Roof', 100000, '2026-01-01', NULL, 'c', 'u'),
    ('p2', 'm3', 'fund_tithe', 'Tithe', 5000, '2026-01-01', '2026-12-31', 'c', 'u');
  INSERT INTO contributions VALUES
    ('c1', 'm1', 'fund_build', 'p1', 2500, '2026-02-01', 'CHECK', 'line1' || char(10) || 'line2', 'POSTED', NULL, NULL, 'c', 'u'),
    ('c2', 'm2', 'fund_tithe', NULL, 9223372036854775807, '2026-02-02', 'CASH', NULL, 'VOIDED', '2026-02-03T00:00:00+00:00', 'typo', 'c', 'u');
  INSERT INTO contribution_audit VALUES
    ('a1', 'c1', 'CREATE', 'admin', '{"amount_cents":2500,"gift_date":"2026-02-01"}', 'c'),
    ('a2', 'c2', 'VOID', 'admin', '{"reason":"typo"}', 'c');
)";

// Every row of a query as texts (NULL as the empty text).
std::vector<std::vector<std::string>> rows(TestApp& app, const std::string& sql) {
  // Errors are folded into the result as a single one-cell row holding the error text, so a
  // failing query shows up as an EXPECT_EQ mismatch instead of aborting the test; any rows already
  // read are dropped in that case.
  std::vector<std::vector<std::string>> out;
  auto stmt = app.raw_db().prepare(sql);
  if (!stmt) return {{stmt.error()}};
  for (;;) {
    auto row = stmt->step();
    if (!row) return {{row.error()}};
    // step yields a value holding false once the statement has no more rows, which ends the loop
    // with every row collected.
    if (!*row) return out;
    std::vector<std::string>& values = out.emplace_back();
    for (int col = 0; col < stmt->column_count(); ++col) {
      // sqlite3_column_text gives a null pointer for SQL NULL, which becomes the empty text here,
      // so NULL and '' read the same; integers come back as decimal text, such as
      // 9223372036854775807.
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt->raw(), col));
      values.emplace_back(value ? value : "");
    }
  }
}

// Only the six record tables of the fixture, in one text, so two apps' records compare with one
// EXPECT_EQ; church_profile and backup_import_log are deliberately outside it.
std::string dump_records(TestApp& app) {
  return app.dump_tables({"households", "members", "funds", "pledges", "contributions", "contribution_audit"});
}

// Sends the document text and the replace flag through the same command the page uses; the tests
// label replace=false as merge.
bridge::Reply import(TestApp& app, const std::string& text, bool replace) {
  return app.call("import_backup", {{"backup_json", text}, {"replace", replace}});
}

// ASSERT_TRUE in a helper returns only from this helper, so the calling test goes on after a
// failed import, with the error text printed; a successful import replies with a null value.
void expect_imported(TestApp& app, const std::string& text, bool replace) {
  const bridge::Reply reply = import(app, text, replace);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(bridge::reply_value(reply).is_null());
}

// Both modes are run into a freshly set up app with a different church name, and each must give
// exactly the source's records, an untouched profile, an empty import log and the same checksum on
// re-export.
TEST(BackupImport, ExportThenImportReproducesEveryTable) {
  TestApp source;
  source.exec(kFixtureSql);
  const std::string text = source.ok("export_backup").get<std::string>();
  const std::string expected = dump_records(source);

  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replace" : "merge");
    TestApp target;
    target.setup_and_unlock("Target Church");
    const std::string profile = target.dump_tables({"church_profile"});
    expect_imported(target, text, replace);
    EXPECT_EQ(dump_records(target), expected);
    EXPECT_EQ(target.dump_tables({"church_profile"}), profile);  // the profile and PIN are never touched
    // A successful import writes no row of its own into backup_import_log.
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM backup_import_log"), 0);
    // Matching checksums on re-export show that the imported values are identical to the exported
    // ones, since the checksum follows values and not layout.
    EXPECT_EQ(ojson::parse(target.ok("export_backup").get<std::string>())["checksum_sha256"],
              ojson::parse(text)["checksum_sha256"]);
  }
}

// An empty document shows the difference between the modes: merge changes nothing, while replace
// clears every record table except funds and keeps the single profile row.
TEST(BackupImport, ReplaceEmptiesGivingRecordsButKeepsFunds) {
  TestApp app;
  app.setup_and_unlock();
  app.exec(kFixtureSql);
  const std::string funds = app.dump_tables({"funds"});
  const std::string before = app.dump_tables();

  expect_imported(app, plain_document(BackupData{}), false);
  EXPECT_EQ(app.dump_tables(), before);

  expect_imported(app, plain_document(BackupData{}), true);
  for (const char* table : {"households", "members", "pledges", "contributions", "contribution_audit"}) {
    EXPECT_EQ(app.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  EXPECT_EQ(app.dump_tables({"funds"}), funds);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM church_profile"), 1);
}

// Funds are merged even on replace: a stored id keeps its stored name and order (fund_tithe stays
// Tithes, 0 despite Renamed, 9), and of two new rows with one id the first is kept (fund_new is
// First, 5). The other rows in the expected dump are the funds the setup already held.
TEST(BackupImport, StoredFundWinsAnIdConflict) {
  TestApp app;
  app.setup_and_unlock();
  BackupData data;
  data.funds = {{"fund_tithe", "Renamed", 9}, {"fund_new", "First", 5}, {"fund_new", "Second", 6}};
  expect_imported(app, plain_document(data), true);
  EXPECT_EQ(app.dump_tables({"funds"}),
            "== funds\n"
            "Text:fund_missions|Text:Missions|Integer:2|\n"
            "Text:fund_new|Text:First|Integer:5|\n"
            "Text:fund_offering|Text:Offerings|Integer:1|\n"
            "Text:fund_tithe|Text:Tithes|Integer:0|\n");
}

TEST(BackupImport, MergeRewritesWholeRowsAndKeepsDesktopRowsLinked) {
  TestApp app;
  app.setup_and_unlock();
  app.exec(kFixtureSql);

  // The document rewrites h1 (twice: the later one wins) and p1, but holds neither m1 nor c1,
  // which point at them.
  BackupData data;
  // Two rows with id h1: the second overwrites the whole first one, created_at and updated_at
  // included, as the expected dump shows.
  data.households = {{"h1", "First", "c", "u"}, {"h1", "Second", "c9", "u9"}};
  // m9 points at h1, so h1 must already be written when m9 is; households go before members.
  data.members = {{"m9", "h1", "Di", "New", std::nullopt, std::nullopt, false, "c", "u"}};
  // p1 is rewritten to belong to m9, while the stored gift c1 that points at p1 is not in the
  // document.
  data.pledges = {{"p1", "m9", "fund_tithe", "Bell", 700, "2026-05-01", std::nullopt, "c", "u"}};
  expect_imported(app, plain_document(data), false);

  EXPECT_EQ(app.dump_tables({"households"}),
            "== households\nText:h1|Text:Second|Text:c9|Text:u9|\nText:h2|Text:Jones \"J\"|Text:c2|Text:u2|\n");
  // m1 and c1 are only on the desktop: they still point at the rewritten h1 and p1.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM members WHERE id = 'm1' AND household_id = 'h1'"), 1);
  // m3 and its household h2 are absent from the document and are left exactly as they were.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM members WHERE id = 'm3' AND household_id = 'h2'"), 1);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM contributions WHERE id = 'c1' AND pledge_id = 'p1'"), 1);
  // The whole pledge row comes from the document: label Bell and member m9 take the place of Roof
  // and m1.
  EXPECT_EQ(app.text("SELECT label || member_id FROM pledges WHERE id = 'p1'"), "Bellm9");
  // The document's own rows keep their values, written after their parents.
  EXPECT_EQ(app.text("SELECT household_id || typeof(active) || active || typeof(email) FROM members WHERE id = 'm9'"),
            "h1integer0null");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM contribution_audit"), 2);  // no audit rows of the import's own
}

// Each case spoils one row of an otherwise valid document; SQLite's message must reach the reply
// word for word and the full dump must be unchanged, in both modes.
TEST(BackupImport, FailingRowLeavesTheDatabaseExactlyAsItWas) {
  struct Case {
    const char* name;
    std::function<void(BackupData&)> spoil;
    const char* error;
  };
  const Case cases[] = {
      {"zero amount", [](BackupData& d) { d.contributions.back().amount_cents = 0; },
       "CHECK constraint failed: amount_cents > 0"},
      {"unknown status", [](BackupData& d) { d.contributions.back().status = "PENDING"; },
       "CHECK constraint failed: status IN ('POSTED', 'VOIDED')"},
      {"pledge of a missing member", [](BackupData& d) { d.pledges.back().member_id = "nobody"; },
       "FOREIGN KEY constraint failed"},
      {"member of a missing household", [](BackupData& d) { d.members.back().household_id = "nowhere"; },
       "FOREIGN KEY constraint failed"},
      {"audit of a missing gift", [](BackupData& d) { d.contribution_audit.back().contribution_id = "none"; },
       "FOREIGN KEY constraint failed"},
  };

  TestApp source;
  source.exec(kFixtureSql);
  BackupData good = read_data(source);
  // h1 is renamed so that a households write surviving a later failure would show up in the dump.
  for (auto& household : good.households) {
    if (household.id == "h1") household.name = "Changed";  // a row written before the failing one
  }

  TestApp app;
  app.setup_and_unlock();
  app.exec(kFixtureSql);
  // h9 and m9 exist only in the target, so a replace that emptied the tables without undoing it
  // would show as their loss.
  app.exec(
      "INSERT INTO households VALUES ('h9', 'Only here', 'c', 'u');"
      "INSERT INTO members VALUES ('m9', 'h9', 'Ed', 'Here', NULL, NULL, 1, 'c', 'u');");
  const std::string before = app.dump_tables();

  for (const Case& c : cases) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (replace ? " (replace)" : " (merge)"));
      // Each case spoils a fresh copy of good, so one case's change never carries into the next.
      BackupData data = good;
      c.spoil(data);
      const bridge::Reply reply = import(app, plain_document(data), replace);
      EXPECT_FALSE(reply.ok());
      EXPECT_EQ(reply.error(), c.error);
      EXPECT_EQ(app.dump_tables(), before);
    }
  }
  // The connection is usable afterwards: no transaction was left open.
  expect_imported(app, plain_document(good), false);
  // The final merge of the unspoilt document does take effect, shown by h1's changed name.
  EXPECT_EQ(app.text("SELECT name FROM households WHERE id = 'h1'"), "Changed");
}

// Rows are written table by table in the tables' order whatever the order of the document's
// lists, so the first failing row is the same in either layout, and a failure in the last
// table written, met only on a later reading of a document, still leaves nothing behind.
TEST(BackupImport, RowsAreWrittenInTableOrderWhateverTheListOrder) {
  // Rebuilds the document with the keys under data in reverse order; ordered_json keeps insertion
  // order, so the dump really lists the tables backwards.
  const auto reversed = [](const std::string& text) {
    ojson j = ojson::parse(text);
    std::vector<std::pair<std::string, ojson>> lists;
    for (const auto& [table, rows] : j["data"].items()) lists.emplace_back(table, rows);
    ojson data = ojson::object();
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) data[it->first] = it->second;
    j["data"] = data;
    return j.dump(2);
  };
  struct Case {
    const char* name;
    std::function<void(BackupData&)> spoil;
    const char* error;
  };
  const Case cases[] = {
      // In the document's order (reversed) the gift would fail first, on its CHECK.
      {"member and gift",
       [](BackupData& d) {
         // Members come before contributions in the tables' order, so the member's foreign key
         // failure is reported over the gift's CHECK failure whichever list comes first in the
         // text.
         d.members.back().household_id = "nowhere";
         d.contributions.back().amount_cents = 0;
       },
       "FOREIGN KEY constraint failed"},
      {"audit row only", [](BackupData& d) { d.contribution_audit.back().contribution_id = "none"; },
       "FOREIGN KEY constraint failed"},
  };

  TestApp source;
  source.exec(kFixtureSql);
  const BackupData good = read_data(source);
  TestApp app;
  app.setup_and_unlock();
  app.exec(kFixtureSql);
  const std::string before = app.dump_tables();

  for (const Case& c : cases) {
    BackupData data = good;
    c.spoil(data);
    const std::string text = plain_document(data);
    for (const bool replace : {true, false}) {
      // The original and the reversed layout must give the same error and leave the dump
      // unchanged.
      for (const std::string& layout : {text, reversed(text)}) {
        SCOPED_TRACE(std::string(c.name) + (replace ? " (replace)" : " (merge)") +
                     (layout == text ? "" : ", lists reversed"));
        const bridge::Reply reply = import(app, layout, replace);
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(reply.error(), c.error);
        EXPECT_EQ(app.dump_tables(), before);
      }
    }
  }
  // A good document with reversed lists still imports fully, giving the source's records.
  expect_imported(app, reversed(plain_document(good)), true);
  EXPECT_EQ(dump_records(app), dump_records(source));
}

// A church large enough that an import rebuilds the gift and audit indexes instead of writing
// each row into them.
constexpr const char* kLargeChurchSql = R"SQL(
INSERT INTO members (id, first_name, last_name, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
  SELECT 'm' || i, 'F', 'L' || (i % 13), 'c', 'u' FROM n;
INSERT INTO pledges (id, member_id, fund_id, label, target_cents, start_date, created_at, updated_at)
  VALUES ('p1', 'm1', 'fund_tithe', 'Tithe', 100000, '2026-01-01', 'c', 'u');
INSERT INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, status, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)
  SELECT 'c' || i, 'm' || (1 + i % 300), 'fund_tithe', CASE WHEN i % 5 = 0 THEN 'p1' END, 100 + i % 900,
         '2026-02-' || printf('%02d', 1 + i % 28), CASE WHEN i % 10 = 0 THEN 'VOIDED' ELSE 'POSTED' END, 'c', 'u'
  FROM n;
INSERT INTO contribution_audit (id, contribution_id, action, actor, detail_json, created_at)
  SELECT 'a' || substr(id, 2), id, 'CREATE', 'admin', '{}', 'c' FROM contributions;
)SQL";

// With the indexes set aside for the rows, every import still ends with the schema, the
// statistics and the rows it would have had, and a failure in the last row leaves all three.
TEST(BackupImport, LargeImportsEndWithTheSchemaAndStatisticsTheyBeganWith) {
  // The source has 300 members, 12000 gifts (every fifth pledged to p1, every tenth voided) and
  // one audit row per gift, following the SQL above.
  TestApp source;
  source.exec(kLargeChurchSql);
  const std::string text = source.ok("export_backup").get<std::string>();
  const std::string records = dump_records(source);
  BackupData spoilt = read_data(source);
  // The last gift is spoilt, so the failure comes after nearly every row has been written.
  spoilt.contributions.back().amount_cents = 0;

  TestApp app;
  app.setup_and_unlock();
  expect_imported(app, text, true);  // analysed on the way out, as the tables grew
  const std::string schema = app.dump_schema();
  // The gift-order index must exist after the first import, so the schema captured here is one
  // with the indexes in place.
  ASSERT_NE(schema.find("idx_contributions_gift_order"), std::string::npos);
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replace" : "merge");
    expect_imported(app, text, replace);
    EXPECT_EQ(dump_records(app), records);
    // Each later import, in either mode, must end with exactly that schema text, statistics
    // included.
    EXPECT_EQ(app.dump_schema(), schema);

    const std::string before = app.dump_tables();
    const bridge::Reply reply = import(app, plain_document(spoilt), replace);
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "CHECK constraint failed: amount_cents > 0");
    // The failed import must leave both the rows and the schema text as they were before it.
    EXPECT_EQ(app.dump_tables(), before);
    EXPECT_EQ(app.dump_schema(), schema);
  }
}

// Reads the inode number with stat; a failed stat is reported as a non-fatal expectation and
// yields 0 from the zeroed struct.
ino_t inode_of(const std::filesystem::path& path) {
  struct stat file {};
  EXPECT_EQ(::stat(path.c_str(), &file), 0) << path;
  return file.st_ino;
}

// A replace is built in a new file and renamed over the old one. What that changes about the
// file is only its inode: the mode, the kept tables, the schema, the statistics and the header
// stay, and the program's connection goes on with the new file under its usual settings. A
// file left by a killed replacement is no obstacle; a failed replace leaves the old file itself.
TEST(BackupImport, ReplaceRenamesANewFileInThatKeepsEverythingButTheRecords) {
  TestApp source;
  source.exec(kFixtureSql);
  const std::string text = source.ok("export_backup").get<std::string>();
  BackupData spoilt = read_data(source);
  spoilt.contributions.back().amount_cents = 0;

  TestApp app;
  app.setup_and_unlock();
  // Two extra funds tied at order 1, an import log row, a household the document lacks and
  // user_version 7 give the replace things it must keep or drop.
  app.exec(
      "INSERT INTO funds VALUES ('fund_z', 'Zeta', 1), ('fund_a', 'Alpha', 1);"
      "INSERT INTO backup_import_log VALUES ('l1', 'online', 'hash1', 'org', 't', '{}');"
      "INSERT INTO households VALUES ('gone', 'Gone', 'c', 'u');"
      "PRAGMA user_version = 7;");
  // The statistics are refreshed before the snapshots, so whatever tables they create are part of
  // the schema text compared afterwards.
  ASSERT_TRUE(db::refresh_planner_statistics(app.raw_db()).ok());
  const std::filesystem::path path = app.db_path();
  const std::filesystem::path leftover = db::replacement_path(path.string());
  // Writes junk at the path where the replace builds its new file; the import must still succeed
  // and leave no such file behind.
  std::ofstream(leftover) << "left by a kill";
  const auto kept_tables = {"church_profile", "backup_import_log", "schema_migrations"};
  const std::string kept = app.dump_tables(kept_tables);
  const std::string schema_sql =
      "SELECT group_concat(name || ':' || sql, ';') FROM (SELECT * FROM sqlite_master WHERE sql IS NOT NULL "
      "ORDER BY name)";
  const std::string schema = app.text(schema_sql);
  // The funds list is captured with its order, so that the tie between fund_z and fund_a can be
  // checked after the rename.
  const ojson funds = app.ok("list_funds");
  const ino_t before = inode_of(path);

  expect_imported(app, text, true);
  // A different inode shows that the file was swapped by rename and not rewritten in place.
  EXPECT_NE(inode_of(path), before);
  // The new file must keep owner-only read and write permissions.
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  // No rollback journal may be left beside the database.
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-journal"));
  const auto records = {"households", "members", "pledges", "contributions", "contribution_audit"};
  EXPECT_EQ(app.dump_tables(records), source.dump_tables(records));
  EXPECT_EQ(app.dump_tables(kept_tables), kept);
  EXPECT_EQ(app.text(schema_sql), schema);
  // The stored funds keep their order (ties included), the document's new one comes after them.
  ojson funds_after = app.ok("list_funds");
  ASSERT_EQ(funds_after.size(), funds.size() + 1);
  // Drops the last entry, the one fund the document adds, before comparing with the stored list.
  funds_after.erase(funds_after.end() - 1);
  EXPECT_EQ(funds_after, funds);
  // user_version lives in the database header and must carry over into the new file.
  EXPECT_EQ(app.count("PRAGMA user_version"), 7);
  EXPECT_EQ(app.text("PRAGMA integrity_check"), "ok");

  // The program's own connection now reads and writes the new file, foreign keys checked.
  const ojson member = app.ok("create_member", {{"first_name", "New"}, {"last_name", "Here"}});
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM members WHERE id = '" + member["id"].get<std::string>() + "'"), 1);
  {
    // Takes the program's own database handle to check the settings of the connection it reopened
    // on the new file.
    auto db = app.state().lock_db();
    ASSERT_TRUE(db.ok());
    auto keys = db::query_row(**db, "PRAGMA foreign_keys");
    ASSERT_TRUE(keys.ok()) << keys.error();
    EXPECT_EQ(keys->int64(0).value(), 1);
  }

  const ino_t imported = inode_of(path);
  const std::string after = app.dump_tables();
  // The failed replace must keep the current inode, remove its partial file and leave every table
  // as it was.
  const bridge::Reply reply = import(app, plain_document(spoilt), true);
  EXPECT_EQ(reply.error(), "CHECK constraint failed: amount_cents > 0");
  EXPECT_EQ(inode_of(path), imported);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_EQ(app.dump_tables(), after);
}

TEST(BackupImport, ChecksumFollowsValuesNotLayout) {
  TestApp source;
  source.exec(kFixtureSql);
  const std::string text = source.ok("export_backup").get<std::string>();
  // Each case rewrites the parsed export and imports it with replace. A passing case must
  // reproduce the source, and a failing one must give its exact error text.
  const std::string mismatch = backup::kChecksumMismatchText;

  struct Case {
    const char* name;
    std::function<std::string(ojson)> rewrite;
    std::string error;  // empty: the import passes
  };
  const Case cases[] = {
      {"re-indented", [](ojson j) { return j.dump(7); }, ""},
      {"compact", [](ojson j) { return j.dump(); }, ""},
      {"keys sorted", [](ojson j) { return nlohmann::json::parse(j.dump()).dump(1); }, ""},
      {"keys reversed",
       [](ojson j) {
         // Reverses member order in every object at every depth but keeps array order, since
         // element order is part of the values.
         std::function<ojson(const ojson&)> reverse = [&](const ojson& v) {
           if (v.is_array()) {
             ojson out = ojson::array();
             for (const auto& e : v) out.push_back(reverse(e));
             return out;
           }
           if (!v.is_object()) return v;
           ojson out = ojson::object();
           std::vector<std::pair<std::string, ojson>> members;
           for (const auto& [k, e] : v.items()) members.emplace_back(k, reverse(e));
           for (auto it = members.rbegin(); it != members.rend(); ++it) out[it->first] = it->second;
           return out;
         };
         return reverse(j).dump(2);
       },
       ""},
      {"unknown keys",
       [](ojson j) {
         // Keys the reader does not know, at the top, under data and inside a row, must change
         // neither reading nor checksum.
         j["comment"] = {{"deep", {1, {2, {3, nullptr}}}}};
         j["data"]["extra"] = ojson::array();
         j["data"]["members"][0]["nickname"] = "Annie";
         j["data"]["members"][0]["zz"] = {{"a", true}};
         return j.dump(2);
       },
       ""},
      {"null optionals left out",
       [](ojson j) {
         for (auto& [table, rows] : j["data"].items()) {
           for (auto& row : rows) {
             // Null keys are collected first and erased afterwards, because erasing during items()
             // would invalidate the iteration.
             std::vector<std::string> nulls;
             for (const auto& [k, v] : row.items()) {
               if (v.is_null()) nulls.push_back(k);
             }
             for (const auto& k : nulls) row.erase(k);
           }
         }
         return j.dump(2);
       },
       ""},
      {"rows in positional form",
       [](ojson j) {
         // Replaces each member object by the array of its values in the exported key order, which
         // must read the same.
         for (auto& row : j["data"]["members"]) {
           ojson values = ojson::array();
           for (const auto& [k, v] : row.items()) values.push_back(v);
           row = values;
         }
         return j.dump(2);
       },
       ""},
      {"changed value",
       [](ojson j) {
         j["data"]["contributions"][0]["amount_cents"] = 2501;
         return j.dump(2);
       },
       mismatch},
      {"changed optional",
       [](ojson j) {
         // An empty email is a different value from NULL for the checksum.
         j["data"]["members"][1]["email"] = "";
         return j.dump(2);
       },
       mismatch},
      {"two members swapped",
       [](ojson j) {
         // Row order is part of the values: swapping two members changes the checksum.
         std::swap(j["data"]["members"][0], j["data"]["members"][1]);
         return j.dump(2);
       },
       mismatch},
      {"record removed",
       [](ojson j) {
         j["data"]["contribution_audit"].erase(1);
         return j.dump(2);
       },
       mismatch},
      {"upper-case checksum",
       [](ojson j) {
         std::string sum = j["checksum_sha256"];
         // The checksum is compared as given, so upper-case hex does not match.
         for (char& ch : sum) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         j["checksum_sha256"] = sum;
         return j.dump(2);
       },
       mismatch},
      {"format with a trailing space",
       [](ojson j) {
         // The format text must match exactly, with no trimming and no case folding.
         j["format"] = "amberwickfold-desktop-backup ";
         return j.dump(2);
       },
       backup::kUnsupportedFormatText},
      {"format in capitals",
       [](ojson j) {
         j["format"] = "AMBERWICKFOLD-DESKTOP-BACKUP";
         return j.dump(2);
       },
       backup::kUnsupportedFormatText},
      {"wrong format and version",
       [](ojson j) {
         // With both format and version wrong, the format error is the one reported.
         j["format"] = "amberwickfold-desktop-backup-encrypted";
         j["version"] = 2;
         return j.dump(2);
       },
       backup::kUnsupportedFormatText},
      {"version 2 with a bad checksum",
       [](ojson j) {
         // A version 2 document is refused by its version before its checksum is looked at.
         j["version"] = 2;
         j["checksum_sha256"] = "0";
         return j.dump(2);
       },
       backup::kUnsupportedVersionText},
      {"version 0",
       [](ojson j) {
         j["version"] = 0;
         return j.dump(2);
       },
       backup::kUnsupportedVersionText},
  };

  TestApp target;
  target.setup_and_unlock();
  const std::string before = target.dump_tables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bridge::Reply reply = import(target, c.rewrite(ojson::parse(text)), true);
    if (c.error.empty()) {
      ASSERT_TRUE(reply.ok()) << reply.error();
      EXPECT_EQ(dump_records(target), dump_records(source));
      // Undoes a passing import, children before parents as the foreign keys require, so every
      // case starts from the same state; fund_build is the fund the document adds.
      ASSERT_TRUE(target.raw_db()
                      .execute_batch("DELETE FROM contribution_audit; DELETE FROM contributions;"
                                     "DELETE FROM pledges; DELETE FROM members; DELETE FROM households;"
                                     "DELETE FROM funds WHERE id = 'fund_build';")
                      .ok());
    } else {
      EXPECT_FALSE(reply.ok());
      EXPECT_EQ(reply.error(), c.error);
    }
    // Whether the case passed or failed, the full dump must end up as it was before.
    EXPECT_EQ(target.dump_tables(), before);
  }
}

// The document is checked in the same reading that writes its rows, yet a fault of the reader or
// of the header is still reported before a row that fails, even one written long before it.
TEST(BackupImport, DocumentFaultsComeBeforeAFailingRow) {
  TestApp source;
  source.exec(kFixtureSql);
  BackupData spoilt = read_data(source);
  // The first gift fails its CHECK and the last audit row fails its key, so the document is
  // certain to contain a failing row whichever row is written first.
  spoilt.contributions.front().amount_cents = 0;
  spoilt.contribution_audit.back().contribution_id = "none";
  const std::string text = plain_document(spoilt);
  const auto edited = [&](const std::function<void(ojson&)>& edit) {
    ojson j = ojson::parse(text);
    edit(j);
    return j.dump(2);
  };
  // Text after the closing brace is a reader fault; its expected message is taken from
  // check_backup_document reading the same text.
  const std::string trailing = text + "\n}";
  const auto reader_text = backup::check_backup_document(trailing, awf::json::InputKind::Text);
  ASSERT_FALSE(reader_text.ok());

  struct Case {
    const char* name;
    std::string document;
    std::string error;
  };
  const Case cases[] = {
      {"the row alone", text, "CHECK constraint failed: amount_cents > 0"},
      {"text after the document", trailing, reader_text.error()},
      {"wrong format", edited([](ojson& j) { j["format"] = "other"; }), backup::kUnsupportedFormatText},
      {"version 2", edited([](ojson& j) { j["version"] = 2; }), backup::kUnsupportedVersionText},
      {"wrong checksum", edited([](ojson& j) { j["checksum_sha256"] = std::string(64, '0'); }),
       backup::kChecksumMismatchText},
  };
  TestApp app;
  app.setup_and_unlock();
  app.exec(kFixtureSql);
  const std::string before = app.dump_tables();
  for (const Case& c : cases) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (replace ? " (replace)" : " (merge)"));
      // Each document fault must be reported in place of the row error that the same document also
      // contains.
      EXPECT_EQ(import(app, c.document, replace).error(), c.error);
      EXPECT_EQ(app.dump_tables(), before);
    }
  }
}

// Each row's keys are tested as that row is written, against the rows written before it: a row
// that a later one with the same id replaces is tested too, the funds the file already holds
// count as parents, and an empty id is an id like any other.
TEST(BackupImport, EachRowsKeysAreTestedWhenItIsWritten) {
  TestApp source;
  source.exec(kFixtureSql);
  const BackupData good = read_data(source);
  const char* const broken = "FOREIGN KEY constraint failed";

  struct Case {
    const char* name;
    std::function<void(BackupData&)> edit;
    const char* error;  // nullptr: the import passes
  };
  const Case cases[] = {
      {"gift of a missing member, then the same gift of a member",
       [](BackupData& d) {
         // The copy goes after the original, so the first c1 (missing member) is later replaced by
         // a valid row, and the import must still fail.
         d.contributions.push_back(d.contributions.front());
         d.contributions.front().member_id = "nobody";
       },
       broken},
      {"gift of a member, then the same gift of a missing member",
       [](BackupData& d) {
         // Reversed: the valid c1 comes first and the copy with the missing member replaces it.
         d.contributions.push_back(d.contributions.front());
         d.contributions.back().member_id = "nobody";
       },
       broken},
      {"audit row of a gift written twice", [](BackupData& d) { d.contributions.push_back(d.contributions.front()); },
       nullptr},
      {"pledge of a fund only the file holds", [](BackupData& d) { d.pledges.front().fund_id = "fund_kept"; }, nullptr},
      {"a fund the document leaves out", [](BackupData& d) { d.funds.clear(); }, broken},
      {"gift pledged to the empty id, which a pledge has",
       [](BackupData& d) {
         // The empty id acts as an ordinary key: a pledge has it, so a gift that points at it
         // passes.
         d.pledges.front().id = "";
         d.contributions.front().pledge_id = "";
       },
       nullptr},
      {"gift pledged to the empty id, which no pledge has",
       [](BackupData& d) { d.contributions.front().pledge_id = ""; }, broken},
      {"member of a household whose id is a prefix of another's",
       [](BackupData& d) { d.members.front().household_id = "h"; }, broken},
  };

  // Also when the file has keys of its own, which leave every check to SQLite.
  for (const bool own_keys : {false, true}) {
    for (const Case& c : cases) {
      for (const bool replace : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (replace ? " (replace)" : " (merge)") + (own_keys ? ", own keys" : ""));
        TestApp app;
        app.setup_and_unlock();
        // fund_kept exists only in the file, not in the document, and must still count as a
        // parent.
        app.exec("INSERT INTO funds VALUES ('fund_kept', 'Kept', 7)");
        // Adds a table whose own foreign key points into members.
        if (own_keys) app.exec("CREATE TABLE notes (id TEXT PRIMARY KEY, member_id TEXT REFERENCES members(id))");
        const std::string before = app.dump_tables();
        BackupData data = good;
        c.edit(data);
        const bridge::Reply reply = import(app, plain_document(data), replace);
        if (c.error == nullptr) {
          EXPECT_TRUE(reply.ok()) << reply.error();
        } else {
          EXPECT_EQ(reply.error(), c.error);
          // A failing case must leave the whole dump unchanged, the extra table included.
          EXPECT_EQ(app.dump_tables(), before);
        }
      }
    }
  }
}

// A replace builds the gift and audit tables' keys after their rows; a later row with an earlier
// row's id still replaces it as the key would (the earlier row goes, the later one takes the
// end), and the finished file has the schema, keys and order of one written row by row.
TEST(BackupImport, ReplacedRowsAndKeysAsSQLiteWouldHaveThem) {
  TestApp source;
  source.exec(kFixtureSql);
  BackupData data = read_data(source);
  // c1 is appended again with amount 777 after c2, so the stored c1 must carry 777 and follow c2
  // in rowid order.
  backup::ContributionRow again = data.contributions.front();
  again.amount_cents = 777;
  data.contributions.push_back(again);  // c1 again, after c2
  backup::AuditRow audit_again = data.contribution_audit.back();
  audit_again.action = "NOTE";
  // The audit list becomes a2 (NOTE), a1, a2 (VOID); the later a2 replaces the earlier one and,
  // taking the end, follows a1.
  data.contribution_audit.insert(data.contribution_audit.begin(), audit_again);  // a2 before a1, then a2 again

  TestApp app;
  app.setup_and_unlock();
  const std::string schema_sql = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";
  const auto schema = [&] { return rows(app, schema_sql); };
  const auto before = schema();
  expect_imported(app, plain_document(data), true);
  EXPECT_EQ(schema(), before);
  EXPECT_EQ(rows(app, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
  for (const char* table : {"contributions", "contribution_audit"}) {
    // Each table must end with one automatic primary-key index (origin pk, unique 1), as a table
    // that had its key from the start would.
    EXPECT_EQ(rows(app, std::string("SELECT origin, \"unique\" FROM pragma_index_list('") + table +
                            "') WHERE name LIKE 'sqlite_autoindex%'"),
              (std::vector<std::vector<std::string>>{{"pk", "1"}}))
        << table;
  }
  EXPECT_EQ(rows(app, "SELECT id, amount_cents FROM contributions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"c2", "9223372036854775807"}, {"c1", "777"}}));
  EXPECT_EQ(rows(app, "SELECT id, action FROM contribution_audit ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"a1", "CREATE"}, {"a2", "VOID"}}));
  // The keys hold from now on.
  EXPECT_FALSE(app.raw_db().execute_batch("INSERT INTO contributions SELECT * FROM contributions LIMIT 1").ok());
}

// Reader errors reach the reply word for word, line and column included, for an empty object, an
// empty array and a bare string.
TEST(BackupImport, ReaderFaultsReachThePageUnchanged) {
  TestApp app;
  app.setup_and_unlock();
  EXPECT_EQ(app.error("import_backup", {{"backup_json", "{}"}, {"replace", true}}),
            "missing field `format` at line 1 column 2");
  EXPECT_EQ(app.error("import_backup", {{"backup_json", "[]"}, {"replace", false}}),
            "invalid length 0, expected struct DesktopBackup with 6 elements at line 1 column 2");
  EXPECT_EQ(app.error("import_backup", {{"backup_json", "\"abcd\""}, {"replace", false}}),
            "invalid type: string \"abcd\", expected struct DesktopBackup at line 1 column 6");
}

TEST(BackupImport, NeedsAnUnlockedSessionBeforeTheTextIsRead) {
  TestApp app;
  // setup_church alone leaves the session locked.
  app.ok("setup_church", {{"name", "Grace"}, {"admin_pin", "123456"}});
  const std::string locked = backup::kImportLockedText;
  // Text that is not JSON still gets the locked error, so the lock is checked before the text is
  // parsed.
  EXPECT_EQ(app.error("import_backup", {{"backup_json", "not json"}, {"replace", true}}), locked);

  TestApp source;
  source.exec(kFixtureSql);
  const std::string text = source.ok("export_backup").get<std::string>();
  app.ok("unlock_session", {{"admin_pin", "123456"}});
  app.clock().advance(std::chrono::seconds(28800));  // the last instant of the unlock still counts
  expect_imported(app, plain_document(BackupData{}), true);
  // One nanosecond past that instant the import is refused with the locked text and leaves every
  // table unchanged.
  app.clock().advance(std::chrono::nanoseconds(1));
  const std::string before = app.dump_tables();
  EXPECT_EQ(import(app, text, true).error(), locked);
  EXPECT_EQ(app.dump_tables(), before);
}

}  // namespace
}  // namespace awf::testing
