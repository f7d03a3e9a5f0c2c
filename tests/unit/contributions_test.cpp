/*
 * Tests the contribution commands on a TestApp that is set up, unlocked and given one member:
 * recording, listing, correcting and voiding gifts, and reading their audit trail. Each successful
 * write adds one audit row. A fixture helper installs a trigger that refuses audit rows, to show
 * that a failed audit insert undoes the whole command and leaves no transaction open. Other tests
 * fix the order of checks (lock gate, then amount, then lookups), exact list shapes and limits,
 * the trimming rule for void reasons, and the escaping in audit detail JSON. The test clock starts
 * at kStart and is advanced explicitly to tell timestamps apart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using namespace std::chrono;
using ojson = nlohmann::ordered_json;

// Rejection text the write commands are expected to return while the session is locked.
constexpr const char* kLocked = "Unlock with your admin PIN to make changes.";
// The test clock's start as it appears in stored timestamps. Whole seconds carry no fraction,
// while a time 250 ms later is shown with .250.
constexpr const char* kStart = "2026-03-01T10:00:00+00:00";

// Lowercase hex in 8-4-4-4-12 groups, with version digit 4 and a variant digit of 8, 9, a or b.
bool is_uuid_v4(const std::string& id) {
  return std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

class Gifts : public ::testing::Test {
 protected:
  // Each test starts unlocked, with one member whose generated id is kept in ann.
  void SetUp() override {
    app.setup_and_unlock();
    ann = app.ok("create_member", {{"first_name", "Ann"}, {"last_name", "Lee"}})["id"].get<std::string>();
  }

  // A valid cash gift to fund_tithe; each test changes one field to exercise one rule.
  json gift_args(std::int64_t cents, const std::string& date = "2024-05-01") const {
    return {{"member_id", ann},
            {"fund_id", "fund_tithe"},
            {"amount_cents", cents},
            {"gift_date", date},
            {"method", "CASH"}};
  }
  // record_contribution answers with the new gift's id as a bare string.
  std::string record(std::int64_t cents, const std::string& date = "2024-05-01") {
    return app.ok("record_contribution", gift_args(cents, date)).get<std::string>();
  }
  std::int64_t gifts() { return app.count("SELECT COUNT(*) FROM contributions"); }
  std::int64_t audits() { return app.count("SELECT COUNT(*) FROM contribution_audit"); }
  // Expects exactly one audit row with the given action.
  std::string detail_of(const std::string& action) {
    return app.text("SELECT detail_json FROM contribution_audit WHERE action = '" + action + "'");
  }
  // The trigger aborts every insert into contribution_audit with the message audit refused, so any
  // command that writes an audit row fails at that step.
  void refuse_audit_rows() {
    ASSERT_TRUE(app.raw_db()
                    .execute_batch("CREATE TRIGGER refuse_audit BEFORE INSERT ON contribution_audit "
                                   "BEGIN SELECT RAISE(ABORT, 'audit refused'); END;")
                    .ok());
  }

  TestApp app;
  std::string ann;
};

// A new gift is POSTED, with created_at and updated_at both at the clock's start. It gets one
// CREATE audit row by admin whose detail holds only the amount and the date.
TEST_F(Gifts, RecordStoresAPostedGiftAndItsCreateAuditRow) {
  const std::string id = record(2500);
  EXPECT_TRUE(is_uuid_v4(id)) << id;
  EXPECT_EQ(app.text("SELECT member_id || '|' || fund_id || '|' || amount_cents || '|' || gift_date || '|' || method "
                     "|| '|' || status || '|' || created_at || '|' || updated_at FROM contributions"),
            ann + "|fund_tithe|2500|2024-05-01|CASH|POSTED|" + kStart + "|" + kStart);
  // Optional fields that were not sent are stored as NULL, not as empty strings.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM contributions WHERE pledge_id IS NULL AND memo IS NULL AND "
                      "voided_at IS NULL AND void_reason IS NULL"),
            1);

  EXPECT_EQ(audits(), 1);
  EXPECT_EQ(app.text("SELECT contribution_id || '|' || action || '|' || actor || '|' || created_at "
                     "FROM contribution_audit"),
            id + "|CREATE|admin|" + kStart);
  const std::string detail = detail_of("CREATE");
  EXPECT_EQ(detail, R"({"amount_cents":2500,"gift_date":"2024-05-01"})");
  EXPECT_TRUE(is_uuid_v4(app.text("SELECT id FROM contribution_audit")));
}

TEST_F(Gifts, ListShowsEveryFieldInOrderWithNullsForAbsentValues) {
  // A pledge on another fund lets one gift carry a pledge, a memo and a non-default fund, to
  // compare with a gift whose optional fields are absent.
  const std::string pledge = app.ok("create_pledge", {{"member_id", ann},
                                                      {"fund_id", "fund_missions"},
                                                      {"label", "Roof"},
                                                      {"target_cents", 5000},
                                                      {"start_date", "2024-01-01"}})
                                 .get<std::string>();
  json linked = gift_args(700, "2024-06-01");
  linked["fund_id"] = "fund_missions";
  linked["memo"] = "for the roof";
  linked["pledge_id"] = pledge;
  const std::string with_links = app.ok("record_contribution", linked).get<std::string>();
  const std::string plain = record(300, "");  // a date that is no date is kept as it came

  // Comparing ordered_json dumps checks key order as well as values. The dated gift is listed
  // before the one with an empty date, and its fund and member names come joined from their
  // tables.
  EXPECT_EQ(app.ok("list_contributions").dump(), ojson::array({ojson({{"id", with_links},
                                                                      {"member_id", ann},
                                                                      {"member_name", "Ann Lee"},
                                                                      {"fund_id", "fund_missions"},
                                                                      {"fund_name", "Missions"},
                                                                      {"pledge_id", pledge},
                                                                      {"amount_cents", 700},
                                                                      {"gift_date", "2024-06-01"},
                                                                      {"method", "CASH"},
                                                                      {"memo", "for the roof"},
                                                                      {"status", "POSTED"}}),
                                                               ojson({{"id", plain},
                                                                      {"member_id", ann},
                                                                      {"member_name", "Ann Lee"},
                                                                      {"fund_id", "fund_tithe"},
                                                                      {"fund_name", "Tithes"},
                                                                      {"pledge_id", nullptr},
                                                                      {"amount_cents", 300},
                                                                      {"gift_date", ""},
                                                                      {"method", "CASH"},
                                                                      {"memo", nullptr},
                                                                      {"status", "POSTED"}})})
                                                     .dump());
}

// With the session locked, even arguments that would fail the amount or reason checks get the lock
// message, and nothing is written.
TEST_F(Gifts, GateComesBeforeTheAmountAndReasonChecks) {
  const std::string id = record(100);
  app.ok("lock_session");
  EXPECT_EQ(app.error("record_contribution", gift_args(0)), kLocked);
  EXPECT_EQ(app.error("correct_contribution",
                      {{"id", id}, {"amount_cents", 0}, {"gift_date", "2024-01-01"}, {"fund_id", "fund_tithe"}}),
            kLocked);
  EXPECT_EQ(app.error("void_contribution", {{"id", id}, {"reason", ""}}), kLocked);
  EXPECT_EQ(gifts(), 1);
  EXPECT_EQ(audits(), 1);
  EXPECT_EQ(app.text("SELECT status FROM contributions"), "POSTED");
}

// Zero, minus one and the smallest int64 are each refused by both commands with the same text.
TEST_F(Gifts, NonPositiveAmountsAreRefusedBeforeAnyLookup) {
  for (const std::int64_t cents : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
    EXPECT_EQ(app.error("record_contribution", gift_args(cents)), "Amount must be positive.");
    // The amount is checked before the gift is looked up.
    EXPECT_EQ(
        app.error("correct_contribution",
                  {{"id", "no-such-gift"}, {"amount_cents", cents}, {"gift_date", "d"}, {"fund_id", "fund_tithe"}}),
        "Amount must be positive.");
  }
  EXPECT_EQ(gifts(), 0);
  EXPECT_EQ(audits(), 0);
}

// An unknown member, fund or pledge all fail the foreign key check. An empty pledge_id is taken as
// a pledge id to look up, not as no pledge.
TEST_F(Gifts, UnknownReferencesLeaveNeitherGiftNorAuditRow) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"member_id", "nobody"}, {"fund_id", "fund_nope"}, {"pledge_id", "no-pledge"}, {"pledge_id", ""}};
  for (const auto& c : cases) {
    json args = gift_args(2500);
    args[c.key] = c.value;
    EXPECT_EQ(app.error("record_contribution", args), "FOREIGN KEY constraint failed") << c.key << "=" << c.value;
  }
  EXPECT_EQ(gifts(), 0);
  EXPECT_EQ(audits(), 0);
  // No transaction is left open after the failures, so later commands can start their own.
  EXPECT_FALSE(app.state().lock_db().value()->in_transaction());
}

// Wrong JSON types are refused at decoding, naming the key: a quoted number, null for a required
// integer, and a fraction for the limit.
TEST_F(Gifts, ArgumentsAreDecodedWithTheirTypes) {
  json args = gift_args(0);
  args["amount_cents"] = "2500";
  EXPECT_EQ(
      app.error("record_contribution", args),
      "invalid args `amount_cents` for command `record_contribution`: invalid type: string \"2500\", expected i64");
  EXPECT_EQ(app.error("correct_contribution",
                      {{"id", "x"}, {"amount_cents", nullptr}, {"gift_date", "d"}, {"fund_id", "fund_tithe"}}),
            "invalid args `amount_cents` for command `correct_contribution`: invalid type: null, expected i64");
  EXPECT_EQ(app.error("list_contributions", {{"limit", 1.5}}),
            "invalid args `limit` for command `list_contributions`: invalid type: floating point `1.5`, expected i64");
  EXPECT_EQ(gifts(), 0);
}

// With audit rows refused, each command fails with the trigger's message. The gift keeps its
// original amount, date, fund, status and updated_at, so the gift change is undone together with
// the failed audit insert.
TEST_F(Gifts, FailedAuditRowUndoesTheWholeCommand) {
  const std::string id = record(2500);
  refuse_audit_rows();
  EXPECT_EQ(app.error("record_contribution", gift_args(900)), "audit refused");
  EXPECT_EQ(app.error("correct_contribution",
                      {{"id", id}, {"amount_cents", 1}, {"gift_date", "2000-01-01"}, {"fund_id", "fund_missions"}}),
            "audit refused");
  EXPECT_EQ(app.error("void_contribution", {{"id", id}, {"reason", "typo"}}), "audit refused");

  EXPECT_EQ(gifts(), 1);
  EXPECT_EQ(audits(), 1);
  EXPECT_EQ(app.text("SELECT amount_cents || gift_date || fund_id || status || updated_at FROM contributions"),
            std::string("25002024-05-01fund_tithePOSTED") + kStart);
  EXPECT_FALSE(app.state().lock_db().value()->in_transaction());
}

TEST_F(Gifts, CorrectReplacesAmountDateFundAndMemo) {
  json args = gift_args(2500);
  args["memo"] = "first memo";
  const std::string id = app.ok("record_contribution", args).get<std::string>();
  // Advanced 250 ms so the correction's updated_at and audit time differ from created_at and show
  // the fractional form.
  app.clock().advance(milliseconds(250));

  EXPECT_TRUE(app.ok("correct_contribution",
                     {{"id", id}, {"amount_cents", 3000}, {"gift_date", "2024-06-01"}, {"fund_id", "fund_missions"}})
                  .is_null());
  EXPECT_EQ(app.text("SELECT amount_cents || '|' || gift_date || '|' || fund_id || '|' || status || '|' || "
                     "created_at || '|' || updated_at FROM contributions"),
            std::string("3000|2024-06-01|fund_missions|POSTED|") + kStart + "|2026-03-01T10:00:00.250+00:00");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM contributions WHERE memo IS NULL"), 1);  // no memo clears it
  // The CORRECT detail holds amount, fund and date, and no memo.
  EXPECT_EQ(detail_of("CORRECT"), R"({"amount_cents":3000,"fund_id":"fund_missions","gift_date":"2024-06-01"})");
  EXPECT_EQ(app.text("SELECT actor || created_at FROM contribution_audit WHERE action = 'CORRECT'"),
            "admin2026-03-01T10:00:00.250+00:00");

  // A second correction with a memo sets it, giving three audit rows: one CREATE and two CORRECT.
  app.ok("correct_contribution",
         {{"id", id}, {"amount_cents", 3100}, {"gift_date", "2024-06-01"}, {"fund_id", "fund_tithe"}, {"memo", "m"}});
  EXPECT_EQ(app.text("SELECT amount_cents || memo FROM contributions"), "3100m");
  EXPECT_EQ(audits(), 3);
}

// A missing fund fails the foreign key, an unknown id is not found, and a voided gift cannot be
// corrected. None of these changes the row, and only CREATE and VOID appear in the audit.
TEST_F(Gifts, CorrectRefusals) {
  const std::string id = record(2500);
  const json to_missing_fund = {{"id", id}, {"amount_cents", 10}, {"gift_date", "d"}, {"fund_id", "fund_nope"}};
  EXPECT_EQ(app.error("correct_contribution", to_missing_fund), "FOREIGN KEY constraint failed");
  EXPECT_EQ(app.error("correct_contribution",
                      {{"id", "nope"}, {"amount_cents", 10}, {"gift_date", "d"}, {"fund_id", "fund_tithe"}}),
            "Contribution not found.");
  app.ok("void_contribution", {{"id", id}, {"reason", "duplicate"}});
  EXPECT_EQ(app.error("correct_contribution",
                      {{"id", id}, {"amount_cents", 10}, {"gift_date", "d"}, {"fund_id", "fund_tithe"}}),
            "Cannot edit a voided contribution.");

  EXPECT_EQ(app.text("SELECT amount_cents || gift_date || fund_id || status FROM contributions"),
            "25002024-05-01fund_titheVOIDED");
  EXPECT_EQ(app.text("SELECT group_concat(action) FROM contribution_audit"), "CREATE,VOID");
}

TEST_F(Gifts, VoidStoresTheTrimmedReasonOnce) {
  const std::string id = record(2500);
  app.clock().advance(seconds(5));
  // The reason is trimmed of the tab, the spaces and the trailing em space (U+2003), so Unicode
  // whitespace counts as trimmable.
  EXPECT_TRUE(app.ok("void_contribution", {{"id", id}, {"reason", "\t abc \u2003"}}).is_null());
  EXPECT_EQ(app.text("SELECT status || '|' || void_reason || '|' || voided_at || '|' || updated_at || '|' || "
                     "created_at FROM contributions"),
            std::string("VOIDED|abc|2026-03-01T10:00:05+00:00|2026-03-01T10:00:05+00:00|") + kStart);
  EXPECT_EQ(detail_of("VOID"), R"({"reason":"abc"})");
  EXPECT_EQ(app.text("SELECT actor FROM contribution_audit WHERE action = 'VOID'"), "admin");

  // A second void, or one of an unknown gift, is refused and adds no audit row.
  EXPECT_EQ(app.error("void_contribution", {{"id", id}, {"reason", "again"}}),
            "Contribution not found or already voided.");
  EXPECT_EQ(app.error("void_contribution", {{"id", "nope"}, {"reason", "again"}}),
            "Contribution not found or already voided.");
  // Still two audit rows, CREATE and the single VOID, and the first reason is kept.
  EXPECT_EQ(audits(), 2);
  EXPECT_EQ(app.text("SELECT void_reason FROM contributions"), "abc");
  EXPECT_FALSE(app.state().lock_db().value()->in_transaction());
}

// Fewer than three characters after trimming are refused, counted as characters, not bytes: two
// two-byte letters are still too short, and the no-break and ideographic spaces are trimmed away.
TEST_F(Gifts, VoidReasonNeedsThreeCharactersAfterTrimming) {
  const std::string id = record(2500);
  for (const char* reason : {"", "   ", " ab ", "\u00E9\u00E9", "\u00A0xy\u3000"}) {
    EXPECT_EQ(app.error("void_contribution", {{"id", id}, {"reason", reason}}), "Provide a void reason.") << reason;
  }
  EXPECT_EQ(audits(), 1);
  app.ok("void_contribution", {{"id", id}, {"reason", "\u00E9\u00E9\u00E9"}});  // characters, not bytes
  EXPECT_EQ(app.text("SELECT void_reason FROM contributions"), "\u00E9\u00E9\u00E9");
}

TEST_F(Gifts, AuditDetailEscapesOnlyQuotesBackslashesAndControlCharacters) {
  const std::string id = record(2500, "a\"b\\c/\x7f\xC3\xA9\n\x01\x1f\b\f\r\t");
  EXPECT_EQ(detail_of("CREATE"), R"({"amount_cents":2500,"gift_date":"a\"b\\c/)"
                                 "\x7f\xC3\xA9"
                                 R"(\n\u0001\u001f\b\f\r\t"})");
  app.ok("void_contribution", {{"id", id}, {"reason", "said \"no\"\n\ttwice"}});
  EXPECT_EQ(detail_of("VOID"), R"({"reason":"said \"no\"\n\ttwice"})");
}

TEST_F(Gifts, ListsAreNewestFirstWithDefaultAndSqliteLimits) {
  // 201 gifts with distinct dates, every second one voided, and 51 audit rows.
  ASSERT_TRUE(app.raw_db()
                  .execute_batch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 201) "
                                 "INSERT INTO contributions (id, member_id, fund_id, amount_cents, gift_date, method, "
                                 "status, created_at, updated_at) SELECT 'g' || i, '" +
                                 ann +
                                 "', 'fund_tithe', i, printf('2025-%04d', i), 'CASH', "
                                 "CASE WHEN i % 2 THEN 'VOIDED' ELSE 'POSTED' END, 't', 't' FROM n;"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 51) "
                                 "INSERT INTO contribution_audit (id, contribution_id, action, actor, detail_json, "
                                 "created_at) SELECT 'a' || i, 'g1', 'CREATE', 'admin', '{}', "
                                 "printf('2026-01-01T00:%02d:00+00:00', i) FROM n;")
                  .ok());

  // The default limit is 200, newest gift date first, voided gifts included. A limit of -1 means
  // no limit, as a negative LIMIT does in SQLite, and a null limit gives the default.
  const ojson latest = app.ok("list_contributions");
  ASSERT_EQ(latest.size(), 200u);
  EXPECT_EQ(latest.front()["id"], "g201");
  EXPECT_EQ(latest.front()["status"], "VOIDED");
  EXPECT_EQ(latest.back()["id"], "g2");
  EXPECT_EQ(app.ok("list_contributions", {{"limit", 0}}).dump(), "[]");
  EXPECT_EQ(app.ok("list_contributions", {{"limit", -1}}).size(), 201u);
  EXPECT_EQ(app.ok("list_contributions", {{"limit", nullptr}}).size(), 200u);
  // A limit of 3 ends at the third newest, g199.
  EXPECT_EQ(app.ok("list_contributions", {{"limit", 3}}).back()["id"], "g199");

  // The audit list defaults to 50 entries, newest created_at first, and treats limits of 0 and -1
  // the same way.
  const ojson entries = app.ok("list_contribution_audit");
  ASSERT_EQ(entries.size(), 50u);
  EXPECT_EQ(entries.front()["id"], "a51");
  EXPECT_EQ(entries.back()["id"], "a2");
  EXPECT_EQ(app.ok("list_contribution_audit", {{"limit", 0}}).dump(), "[]");
  EXPECT_EQ(app.ok("list_contribution_audit", {{"limit", -1}}).size(), 51u);
}

// Gifts on the same date are listed by when they were recorded, newest first. The 1 ms clock step
// makes the two creation times differ.
TEST_F(Gifts, SameDayGiftsListTheLaterRecordedFirst) {
  const std::string first = record(100, "2024-05-01");
  app.clock().advance(milliseconds(1));
  const std::string second = record(200, "2024-05-01");
  const std::string older_day = record(300, "2024-04-30");
  const ojson list = app.ok("list_contributions");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], second);
  EXPECT_EQ(list[1]["id"], first);
  EXPECT_EQ(list[2]["id"], older_day);
}

// Each audit entry has id, contribution_id, action, actor and created_at in that order, without
// detail_json, and entries are newest first.
TEST_F(Gifts, AuditTrailOfOneGiftIsVoidCorrectCreate) {
  const std::string id = record(2500);
  app.clock().advance(seconds(1));
  app.ok("correct_contribution",
         {{"id", id}, {"amount_cents", 2600}, {"gift_date", "2024-05-02"}, {"fund_id", "fund_tithe"}});
  app.clock().advance(seconds(1));
  app.ok("void_contribution", {{"id", id}, {"reason", "wrong member"}});

  const ojson entries = app.ok("list_contribution_audit");
  ASSERT_EQ(entries.size(), 3u);
  const char* actions[] = {"VOID", "CORRECT", "CREATE"};
  const char* times[] = {"2026-03-01T10:00:02+00:00", "2026-03-01T10:00:01+00:00", kStart};
  for (std::size_t i = 0; i < 3; ++i) {
    const ojson& e = entries[i];
    // The generated entry id is copied into the expected object, so only its place in the key
    // order is checked.
    EXPECT_EQ(e.dump(), ojson({{"id", e["id"]},
                               {"contribution_id", id},
                               {"action", actions[i]},
                               {"actor", "admin"},
                               {"created_at", times[i]}})
                            .dump());
  }
}

}  // namespace
}  // namespace awf::testing
