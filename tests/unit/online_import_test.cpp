// Importing a web-edition backup: the realistic fixture in both modes checked row by row,
// duplicates, the totals reconciliation, defaults of each section and full rollback on failure.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_app.hpp"

namespace awf {
namespace {

using nlohmann::json;
using testing::TestApp;
using Rows = std::vector<std::string>;

// The time the test clock reports when each test starts. The import stamps created_at, updated_at
// and imported_at with it, and tests that advance the clock expect a later value.
constexpr const char* kTs = "2026-03-01T10:00:00+00:00";

// Fixtures live under an "online/" folder of the test data.
std::string read_fixture(const std::string& name) { return testing::read_test_data("online/" + name); }

// Wraps section text in a minimal organisation carrying the two keys every import requires, id and
// name. An empty argument gives just those two keys; otherwise a comma joins the sections, so
// org(R"("people":[])") ends in ,"people":[]}.
std::string org(const std::string& sections) {
  return R"({"id":"org_1","name":"Grace Online")" + (sections.empty() ? "" : "," + sections) + "}";
}

// Records that were on the desktop before any import.
constexpr const char* kDesktopRecords = R"sql(
  INSERT INTO households VALUES ('hh_desk','Desk Family','t0','t0');
  INSERT INTO members VALUES ('m_desk','hh_desk','Dora','Desk',NULL,NULL,1,'t0','t0');
  INSERT INTO funds VALUES ('fund_desk','Desk Fund',3);
  INSERT INTO pledges VALUES ('pl_desk','m_desk','fund_tithe','Desk pledge',5000,'2026-01-01',NULL,'t0','t0');
  INSERT INTO contributions VALUES ('g_desk','m_desk','fund_tithe','pl_desk',1234,'2026-01-04','CASH',NULL,'POSTED',NULL,NULL,'t0','t0');
  INSERT INTO contributions VALUES ('g_void','m_desk','fund_desk',NULL,999,'2026-01-05','CASH',NULL,'VOIDED','t1','typo','t0','t1');
  INSERT INTO contribution_audit VALUES ('a_desk','g_desk','CREATE','admin','{}','t0');
)sql";

// Each test gets its own TestApp, set up and unlocked before the test body runs, so the import
// commands are allowed unless a test locks the session.
class OnlineImportTest : public ::testing::Test {
 protected:
  void SetUp() override { app.setup_and_unlock(); }

  // Writes straight to the database, bypassing the commands. The statements go parents first
  // (households, members, funds, pledges, gifts, audit) so each reference finds its row.
  void add_desktop_records() { ASSERT_TRUE(app.raw_db().execute_batch(kDesktopRecords)); }

  // import returns the command's result and import_error returns its error text. Both pass the
  // backup as text, so byte-level details such as white space reach the importer unchanged.
  nlohmann::ordered_json import(const std::string& text, bool replace) {
    return app.ok("import_online_backup", {{"backup_json", text}, {"replace", replace}});
  }
  std::string import_error(const std::string& text, bool replace) {
    return app.error("import_online_backup", {{"backup_json", text}, {"replace", replace}});
  }

  // Each row as its columns joined by '|', NULL shown as "NULL"; identifiers made by the import
  // (36-character UUIDs) shown as "<new>".
  Rows rows(const std::string& sql) {
    // A statement that fails to prepare records a failure and yields no rows, since the loop
    // checks stmt before stepping.
    auto stmt = app.raw_db().prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error();
    Rows out;
    while (stmt && *stmt->step()) {
      std::string row;
      for (int c = 0; c < stmt->column_count(); ++c) {
        if (c) row += '|';
        // SQLite gives a null pointer for SQL NULL, shown here as "NULL", and renders integers as
        // text, so active reads "1" or "0".
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt->raw(), c));
        std::string value = p ? p : "NULL";
        // Only the first column, the row's own id, is masked, and only when it looks like a
        // version-4 UUID: 36 characters, a dash at index 8 and a "4" at index 14. Ids taken from
        // the file, such as "hh_miller", stay as they are.
        if (c == 0 && value.size() == 36 && value[8] == '-' && value[14] == '4') value = "<new>";
        row += value;
      }
      out.push_back(row);
    }
    return out;
  }

  // Ordered by name because generated ids cannot give a stable order; "  Lindqvist  " sorts first
  // since a space comes before any letter.
  Rows households() { return rows("SELECT id, name, created_at, updated_at FROM households ORDER BY name"); }
  Rows members() {
    return rows(
        "SELECT id, household_id, first_name, last_name, email, phone, active, created_at, updated_at "
        "FROM members ORDER BY id");
  }
  Rows funds() { return rows("SELECT id, name, sort_order FROM funds ORDER BY id"); }
  // Ordered by descending amount for the same reason; every amount within a test differs.
  Rows contributions() {
    return rows(
        "SELECT id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, memo, status, voided_at, "
        "void_reason, created_at, updated_at FROM contributions ORDER BY amount_cents DESC");
  }
  Rows pledges() {
    return rows(
        "SELECT id, member_id, fund_id, label, target_cents, start_date, end_date, created_at, updated_at "
        "FROM pledges ORDER BY id");
  }
  Rows audit() { return rows("SELECT id, contribution_id FROM contribution_audit ORDER BY id"); }
  Rows log() {
    // There is no ORDER BY here, because the tests that read these rows have at most one log row.
    return rows("SELECT id, source_kind, source_hash, source_org_id, imported_at, summary_json FROM backup_import_log");
  }
  // Concatenates every table's rows with a "--" after each, so a row lost, added or moved between
  // tables changes the result. It serves as the before-and-after picture of the database.
  Rows everything() {
    Rows all;
    for (const Rows& table : {households(), members(), funds(), contributions(), pledges(), audit(), log()}) {
      all.insert(all.end(), table.begin(), table.end());
      all.push_back("--");
    }
    return all;
  }

  TestApp app;
};

// One household carries a generated id, and its name keeps the spaces around it.
const Rows kFixtureHouseholds = {
    std::string("<new>|  Lindqvist  |") + kTs + "|" + kTs,
    std::string("hh_miller|Miller Family|") + kTs + "|" + kTs,
    std::string("hh_okafor|Okafor Household|") + kTs + "|" + kTs,
};

// A person without a household gets NULL, a missing first name is stored as an empty string, and
// active is stored as 1 or 0.
const Rows kFixtureMembers = {
    std::string("p_anna|hh_miller|Anna|Miller|anna.miller@example.org|555-0101|1|") + kTs + "|" + kTs,
    std::string("p_ben|hh_miller|Ben|Miller|NULL|NULL|1|") + kTs + "|" + kTs,
    std::string("p_chidi|hh_okafor|Chidi|Okafor|chidi@example.org|NULL|0|") + kTs + "|" + kTs,
    std::string("p_dana|NULL|Dana|Sørensen|NULL|555-0199|1|") + kTs + "|" + kTs,
    std::string("p_eli|NULL||Eli|NULL|NULL|1|") + kTs + "|" + kTs,
};

// Listed in amount order. The five amounts add to 50000 + 10000 + 2500 + 1500 + 700 = 64700, the
// total the import reports. The gift without an id gets a generated one.
const Rows kFixtureContributions = {
    std::string("c_004|p_chidi|fund_building|NULL|50000|2025-01-12|ACH|NULL|POSTED|NULL|NULL|") + kTs + "|" + kTs,
    std::string("c_001|p_anna|fund_tithe|NULL|10000|2025-01-05|CHECK|Check #1042|POSTED|NULL|NULL|") + kTs + "|" + kTs,
    std::string("c_002|p_ben|fund_missions|NULL|2500|2025-01-05|CASH|NULL|POSTED|NULL|NULL|") + kTs + "|" + kTs,
    std::string("c_003|p_dana|fund_offering|NULL|1500|2025-01-05|OTHER|NULL|POSTED|NULL|NULL|") + kTs + "|" + kTs,
    std::string("<new>|p_ben|fund_youth|NULL|700|2026-03-01|CARD|NULL|POSTED|NULL|NULL|") + kTs + "|" + kTs,
};

// The pledge end date is stored as the file writes it.
const Rows kFixturePledges = {
    std::string("pl_anna|p_anna|fund_building|Building campaign 2025|120000|2025-01-01|2025-12-31T23:59:59Z|") + kTs +
        "|" + kTs,
    std::string("pl_chidi|p_chidi|fund_offering|Imported pledge|60000|2025-02-01|NULL|") + kTs + "|" + kTs,
};

// The same list follows both a replace and a merge, and it includes fund_desk, so funds present
// before the import stay in both modes.
const Rows kFundsAfterFixture = {
    "fund_building|Building Fund|0", "fund_desk|Desk Fund|3", "fund_missions|Missions|2",
    "fund_offering|Offerings|1",     "fund_tithe|Tithes|0",   "fund_youth|Fund|2",
};

// Takes the first list by value, so the constant passed in is not changed.
Rows concat(Rows a, const Rows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Replace mode deletes every desktop household, person, gift, pledge and audit row and leaves only
// the file's. It writes one log row with the source hash, and afterwards a preview of the same
// text reports it as a duplicate.
TEST_F(OnlineImportTest, RealisticFileReplacesEveryPersonAndGift) {
  add_desktop_records();
  const std::string text = read_fixture("realistic.json");
  // The preview is taken before the import so the log's source_hash can be checked against it.
  const std::string hash = app.ok("preview_online_import", {{"backup_json", text}})["source_hash"];

  EXPECT_EQ(import(text, true).dump(),
            R"({"imported_households":3,"imported_people":5,"imported_contributions":5,"imported_pledges":2,)"
            R"("actual_contribution_total_cents":64700,"expected_contribution_total_cents":64700,"totals_match":true,)"
            R"("unsupported_fields":["accounts","songs","websitePages","stripeCustomerId"]})");

  EXPECT_EQ(households(), kFixtureHouseholds);
  EXPECT_EQ(members(), kFixtureMembers);
  EXPECT_EQ(funds(), kFundsAfterFixture);
  EXPECT_EQ(contributions(), kFixtureContributions);
  EXPECT_EQ(pledges(), kFixturePledges);
  // The desktop audit row goes with the gift it described.
  EXPECT_EQ(audit(), Rows{});
  EXPECT_EQ(log(), Rows{"<new>|online-json|" + hash + "|org_riverside|" + kTs +
                        R"(|{"actual_total":64700,"expected_total":64700,"source_org_id":"org_riverside",)"
                        R"("unsupported_fields":["accounts","songs","websitePages","stripeCustomerId"]})"});
  EXPECT_EQ(app.text("SELECT name FROM church_profile"), "Grace Chapel");
  EXPECT_EQ(app.ok("preview_online_import", {{"backup_json", text}})["duplicate"], true);
}

// Merge mode keeps the desktop rows next to the file's. The reported actual total counts every
// posted gift in the database, so it is 64700 + 1234 = 65934 against the expected 64700, and
// totals_match is false.
TEST_F(OnlineImportTest, RealisticFileMergesWithDesktopRecords) {
  add_desktop_records();
  const auto result = import(read_fixture("realistic.json"), false);
  EXPECT_EQ(result["imported_contributions"], 5);
  // The desktop's own POSTED gift counts; the voided one does not.
  EXPECT_EQ(result["actual_contribution_total_cents"], 64700 + 1234);
  EXPECT_EQ(result["expected_contribution_total_cents"], 64700);
  EXPECT_EQ(result["totals_match"], false);

  Rows homes = kFixtureHouseholds;
  // "Desk Family" sorts between "  Lindqvist  " and "Miller Family", so it goes at index 1.
  homes.insert(homes.begin() + 1, "hh_desk|Desk Family|t0|t0");
  EXPECT_EQ(households(), homes);
  EXPECT_EQ(members(), concat({"m_desk|hh_desk|Dora|Desk|NULL|NULL|1|t0|t0"}, kFixtureMembers));
  EXPECT_EQ(funds(), kFundsAfterFixture);
  Rows gifts = kFixtureContributions;
  // 1234 and 999 fall between the fixture's 1500 and 700, so they take indexes 4 and 5.
  gifts.insert(gifts.begin() + 4, "g_desk|m_desk|fund_tithe|pl_desk|1234|2026-01-04|CASH|NULL|POSTED|NULL|NULL|t0|t0");
  gifts.insert(gifts.begin() + 5, "g_void|m_desk|fund_desk|NULL|999|2026-01-05|CASH|NULL|VOIDED|t1|typo|t0|t1");
  EXPECT_EQ(contributions(), gifts);
  // Ordered by id, pl_desk comes after both fixture pledges.
  EXPECT_EQ(pledges(), concat(kFixturePledges, {"pl_desk|m_desk|fund_tithe|Desk pledge|5000|2026-01-01|NULL|t0|t0"}));
  EXPECT_EQ(audit(), Rows{"a_desk|g_desk"});
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM backup_import_log"), 1);
}

// The duplicate check is on the exact text. Merge refuses a text already imported and changes
// nothing, while replace goes ahead and replaces the log row.
TEST_F(OnlineImportTest, SameTextAgainNeedsReplaceAndKeepsOneLogRow) {
  const std::string text = read_fixture("realistic.json");
  import(text, false);
  // Kept so the row after the replacing import can be shown to be a different one.
  const Rows first_log = rows("SELECT id, imported_at FROM backup_import_log");
  const Rows before = everything();

  EXPECT_EQ(import_error(text, false), "This Online backup was already imported. Use replace mode to import again.");
  EXPECT_EQ(everything(), before);

  // The clock moves on an hour, so the new imported_at is one hour past kTs and differs from the
  // first.
  app.clock().advance(std::chrono::hours(1));
  EXPECT_EQ(import(text, true)["totals_match"], true);
  const Rows second_log = rows("SELECT id, imported_at FROM backup_import_log");
  // Replacing keeps one log row rather than adding a second.
  ASSERT_EQ(second_log.size(), 1u);
  EXPECT_NE(second_log, first_log);
  EXPECT_EQ(app.text("SELECT imported_at FROM backup_import_log"), "2026-03-01T11:00:00+00:00");

  // A text that differs only in white space is a new file: merge mode goes ahead and logs a second row.
  import(text + "\n", false);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM backup_import_log"), 2);
}

// The lock is checked before the text is parsed, so invalid JSON and a valid file get the same
// lock message, and nothing is written.
TEST_F(OnlineImportTest, LockedSessionIsRefusedBeforeTheTextIsRead) {
  app.ok("lock_session");
  EXPECT_EQ(import_error("not json", true), "Unlock with your admin PIN to make changes.");
  EXPECT_EQ(import_error(org(R"("people":[{"id":"p"}])"), false), "Unlock with your admin PIN to make changes.");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM members"), 0);
}

// Every case runs in both modes and must give its error and leave every table as it was. The cases
// cover bad JSON (including brackets nested 100,000 deep), a missing or non-string id, a gift or
// pledge without a person, and references to rows that do not exist.
TEST_F(OnlineImportTest, FailuresLeaveEveryRecordAsItWas) {
  add_desktop_records();
  const std::string person = R"("people":[{"id":"p1"}])";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"{", "Invalid JSON."},
      {std::string(100'000, '['), "Invalid JSON."},
      // A byte-order mark is not white space: even a replacing import must not start.
      {"\xEF\xBB\xBF" + org(person), "Invalid JSON."},
      {R"({"name":"n"})", "Missing organization id."},
      {R"({"id":"o"})", "Missing organization name."},
      {org(R"("households":[{"id":"h1"}],"people":[{"id":"p1"},{"firstName":"No","lastName":"Id"}])"),
       "Person missing id."},
      {org(R"("people":[{"id":7}])"), "Person missing id."},
      {org(person +
           R"(,"contributionBatches":[{"contributions":[{"personId":"p1","amountCents":5},{"amountCents":0}]}])"),
       "Contribution missing personId."},
      {org(person + R"(,"pledges":[{"personId":"p1","amountCents":5},{"amountCents":0}])"), "Pledge missing personId."},
      {org(R"("people":[{"id":"p1","householdId":"hh_nowhere"}])"), "FOREIGN KEY constraint failed"},
      {org(R"("contributionBatches":[{"contributions":[{"personId":"p_nowhere","amountCents":5}]}])"),
       "FOREIGN KEY constraint failed"},
      {org(person + R"(,"contributionBatches":[{"contributions":[{"personId":"p1","fundId":"f_x","amountCents":5}]}])"),
       "FOREIGN KEY constraint failed"},
      {org(person + R"(,"givingCategories":[{"id":"k","fundId":"f_x"}],"pledges":[{"personId":"p1","categoryId":"k",)"
                    R"("amountCents":5}])"),
       "FOREIGN KEY constraint failed"},
      {org(R"("pledges":[{"personId":"p_nowhere","amountCents":5}])"), "FOREIGN KEY constraint failed"},
  };
  // One snapshot serves every run, because no failed import may change anything.
  const Rows before = everything();
  for (const bool replace : {false, true}) {
    for (const auto& c : cases) {
      EXPECT_EQ(import_error(c.text, replace), c.error) << c.text.substr(0, 200) << " replace=" << replace;
      EXPECT_EQ(everything(), before) << c.text.substr(0, 200) << " replace=" << replace;
    }
  }
  // After all the failures, no transaction is left open.
  EXPECT_FALSE(app.raw_db().in_transaction());
}

// Enough gifts for the import to rebuild the gift indexes instead of writing each row into
// them: the schema and statistics end as they began, also after a failure in the last gift.
TEST_F(OnlineImportTest, LargeImportsEndWithTheSchemaAndStatisticsTheyBeganWith) {
  // Each file has 12,000 gifts, g0 to g11999, for person p1, then one more given by the caller, so
  // a good file imports 12,001 gifts.
  add_desktop_records();
  const auto file = [](const std::string& name, const std::string& last_gift) {
    std::string gifts;
    for (int i = 0; i < 12'000; ++i)
      gifts += R"({"id":"g)" + std::to_string(i) + R"(","personId":"p1","amountCents":5},)";
    return R"({"id":"org_1","name":")" + name +
           R"(","people":[{"id":"p1"}],"contributionBatches":[{"contributions":[)" + gifts + last_gift + "]}]}";
  };
  const std::string gift = R"({"id":"g_last","personId":"p1","amountCents":5})";
  import(file("First", gift), true);  // analysed on the way out, as the gifts grew
  // Taken after the first large import, so each later import, good or failed, must leave this
  // schema.
  const std::string schema = app.dump_schema();
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replace" : "merge");
    // Merge runs after replace with the same gift ids, so the gifts are updated in place and the
    // count stays at 12,001.
    const auto result = import(file(replace ? "Again" : "Merged", gift), replace);
    EXPECT_EQ(result["imported_contributions"], 12'001);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM contributions"), 12'001);
    EXPECT_EQ(app.dump_schema(), schema);

    const Rows before = everything();
    // The last gift lacks personId, so the failure comes after 12,000 gifts have been written, and
    // all of them must be rolled back along with any schema change.
    EXPECT_EQ(import_error(file("Spoilt", R"({"amountCents":5})"), replace), "Contribution missing personId.");
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(app.dump_schema(), schema);
  }
}

// A zero amount and a non-integer amount are not imported. A negative amount is not imported but
// still counts toward the expected total, and a repeated id writes one row over the other.
TEST_F(OnlineImportTest, SkippedAmountsAndRepeatedIdsShowAsTotalsMismatch) {
  const std::string person = R"("people":[{"id":"p1"}],)";
  const struct {
    std::string batch;
    std::int64_t imported;
    std::int64_t actual;
    std::int64_t expected;
  } cases[] = {
      {R"({"personId":"p1","amountCents":2500},{"personId":"p1","amountCents":0},{"personId":"p1","amountCents":2500.0})",
       1, 2500, 2500},
      {R"({"personId":"p1","amountCents":2500},{"personId":"p1","amountCents":-300})", 1, 2500, 2200},
      {R"({"id":"dup","personId":"p1","amountCents":100},{"id":"dup","personId":"p1","amountCents":200})", 2, 200, 300},
  };
  // In the second case only 2500 is imported, but expected adds -300 to give 2200. In the third,
  // both gifts count as imported and expected is 100 + 200 = 300, but the second gift overwrites
  // the first, so actual is 200.
  for (const auto& c : cases) {
    // Replace mode is used so each case starts without the previous case's gifts.
    const auto r = import(org(person + R"("contributionBatches":[{"contributions":[)" + c.batch + "]}]"), true);
    EXPECT_EQ(r["imported_contributions"], c.imported) << c.batch;
    EXPECT_EQ(r["actual_contribution_total_cents"], c.actual) << c.batch;
    EXPECT_EQ(r["expected_contribution_total_cents"], c.expected) << c.batch;
    EXPECT_EQ(r["totals_match"], c.actual == c.expected) << c.batch;
  }
}

// Elements of the wrong type, and keys whose values have the wrong type, fall back to defaults
// instead of failing the import.
TEST_F(OnlineImportTest, ElementsWithoutKeysTakeDefaults) {
  const auto r = import(org(R"("households":[7,{"id":5,"name":3}],"funds":[{"id":"fund_tithe","name":"Renamed"},)"
                            R"("x",{"id":"fund_new","name":"New"}],"people":[{"id":"p1","active":null}],)"
                            R"("givingCategories":[{"id":"k","fundId":"fund_new"},{"fundId":"fund_tithe"},"k"],)"
                            R"("contributionBatches":[{"date":7,"contributions":[{"personId":"p1","amountCents":1,)"
                            R"("type":3,"memo":false,"categoryId":"k"}]}],)"
                            R"("pledges":[{"personId":"p1","amountCents":9,"fundId":"fund_tithe","notes":" ",)"
                            R"("startDate":"2025","endDate":"2025-12-31 end of year"}])"),
                        false);
  // Both elements make a household, the bare number included, each with a generated id and the
  // default name.
  EXPECT_EQ(r["imported_households"], 2);
  EXPECT_EQ(households(), (Rows{std::string("<new>|Household|") + kTs + "|" + kTs,
                                std::string("<new>|Household|") + kTs + "|" + kTs}));
  EXPECT_EQ(funds(), (Rows{"<new>|Fund|1", "fund_missions|Missions|2", "fund_new|New|2", "fund_offering|Offerings|1",
                           "fund_tithe|Tithes|0"}));
  // A null active counts as active, and missing names are empty strings.
  EXPECT_EQ(members(), Rows{std::string("p1|NULL|||NULL|NULL|1|") + kTs + "|" + kTs});
  // Category k sends the gift to fund_new. A non-string date takes the clock's date, a non-string
  // type becomes OTHER and a non-string memo becomes NULL.
  EXPECT_EQ(contributions(),
            Rows{std::string("<new>|p1|fund_new|NULL|1|2026-03-01|OTHER|NULL|POSTED|NULL|NULL|") + kTs + "|" + kTs});
  // The notes become the label as written, even a single space, and both dates are kept as the
  // given text.
  EXPECT_EQ(pledges(), Rows{std::string("<new>|p1|fund_offering| |9|2025|2025-12-31 end of year|") + kTs + "|" + kTs});
}

// The writes read each element by its decoded keys, the last of a repeated key counting, in
// whatever order the keys come; keys and sections the import does not use change nothing, however
// deep they nest.
TEST_F(OnlineImportTest, ElementsAreReadByDecodedKeysWhereverTheyStand) {
  // 600 levels of arrays; inside keys and sections the import does not use, they are skipped
  // without a nesting fault.
  const std::string deep = std::string(600, '[') + "{}" + std::string(600, ']');
  const auto r =
      import(R"({"contributionBatches":[{"contributions":[{"amountCents":4,"personId":"p1","\u0069d":"g1","memo":"a",)"
             R"("memo":null,"amountCents":6,"unused":{"deep":)" +
                 deep +
                 R"(}}],"date":"2024-01-01","date":"2024-02-02"}],)"
                 R"("people":[{"firstName":"A","id":"p1","first\u004eame":"B","active":false,"active":true,)"
                 R"("householdId":"h1"},)"
                 R"({"id":"p2","active":1,"active":false}],)"
                 R"("households":[{"name":"Wrong","id":"h0"}],"households":[{"id":"h1","name":"H\u00e9"}],)"
                 R"("ignored":[)" +
                 deep +
                 R"(,1e300,"\ud83c\udf89"],)"
                 R"("id":"org_2","name":"Later Keys"})",
             true);
  EXPECT_EQ(r["imported_households"], 1);
  EXPECT_EQ(households(), Rows{std::string("h1|Hé|") + kTs + "|" + kTs});
  EXPECT_EQ(members(), (Rows{std::string("p1|h1|B||NULL|NULL|1|") + kTs + "|" + kTs,
                             std::string("p2|NULL|||NULL|NULL|0|") + kTs + "|" + kTs}));
  EXPECT_EQ(contributions(),
            Rows{std::string("g1|p1|fund_offering|NULL|6|2024-02-02|OTHER|NULL|POSTED|NULL|NULL|") + kTs + "|" + kTs});
  // The last amount counts on both sides: 6 imported and 6 expected.
  EXPECT_EQ(r["totals_match"], true);
}

// Merge updates existing rows in place. Desktop rows that point at an imported household or pledge
// therefore keep pointing at them after a later import changes those records.
TEST_F(OnlineImportTest, MergeKeepsDesktopLinksToReimportedRecords) {
  const std::string text = read_fixture("realistic.json");
  import(text, false);
  ASSERT_TRUE(app.raw_db().execute_batch(
      "INSERT INTO members VALUES ('m_desk','hh_miller','Dora','Desk',NULL,NULL,1,'t0','t0');"
      "INSERT INTO contributions VALUES ('g_desk','m_desk','fund_building','pl_anna',1234,'2026-01-04','CASH',NULL,"
      "'POSTED',NULL,NULL,'t0','t0');"));

  // A later export of the same church: a renamed household, a changed pledge.
  std::string later = text;
  // 13 and 22 are the lengths of the replaced names.
  later.replace(later.find("Miller Family"), 13, "The Millers");
  later.replace(later.find("Building campaign 2025"), 22, "Building campaign");
  // The clock moves on an hour, so updated_at shows which rows the second import touched.
  app.clock().advance(std::chrono::hours(1));
  import(later, false);

  EXPECT_EQ(rows("SELECT name, updated_at FROM households WHERE id = 'hh_miller'"),
            Rows{"The Millers|2026-03-01T11:00:00+00:00"});
  EXPECT_EQ(rows("SELECT label FROM pledges WHERE id = 'pl_anna'"), Rows{"Building campaign"});
  // The desktop member and gift still point at the same ids.
  EXPECT_EQ(rows("SELECT household_id FROM members WHERE id = 'm_desk'"), Rows{"hh_miller"});
  EXPECT_EQ(rows("SELECT pledge_id FROM contributions WHERE id = 'g_desk'"), Rows{"pl_anna"});
}

}  // namespace
}  // namespace awf
