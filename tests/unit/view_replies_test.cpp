// The exact reply texts of the commands that answer with view records, on data that needs
// escaping, nulls, both flags and integers near the 64-bit limit.
#include <gtest/gtest.h>

#include <string>

#include "support/test_app.hpp"

namespace awf::testing {
namespace {

// Rows are written straight into the tables with foreign keys off, so their references go
// unchecked. Names and memos carry quotes, a backslash, control bytes, a NUL, DEL, a tab, a
// newline and non-ASCII text. c1's amount is 807 below the 64-bit maximum, c3 is voided, and p2's
// target of 7 is smaller than what was given toward it.
constexpr const char* kFixture =
    "PRAGMA foreign_keys = OFF;\n"
    "INSERT INTO households VALUES ('h1', 'The \"Quoted\" \\ Home' || char(1) || char(127), 'c', 'u');\n"
    "INSERT INTO households VALUES ('h2', 'Église 日 😀', 'c', 'u');\n"
    "INSERT INTO members VALUES ('m1', 'h1', 'Ann', 'Zed', NULL, '555', 1, 'c', 'u');\n"
    "INSERT INTO members VALUES ('m2', NULL, 'Bo' || char(10) || 'b', 'Young', 'b@x', NULL, 0, 'c', 'u');\n"
    "INSERT INTO pledges VALUES ('p1', 'm1', 'fund_tithe', 'Build' || char(9), 500, '2026-01-01', NULL, 'c', 'u');\n"
    "INSERT INTO pledges VALUES ('p2', 'm2', 'fund_missions', 'Odd', 7, '2026-02-01', '2026-12-31', 'c', 'u');\n"
    "INSERT INTO contributions VALUES ('c1', 'm1', 'fund_tithe', 'p1', 9223372036854775000, '2026-03-01', 'CASH', "
    "'memo \"q\"' || char(31), 'POSTED', NULL, NULL, '2026-03-01T00:00:00Z', 'u');\n"
    "INSERT INTO contributions VALUES ('c2', 'm1', 'fund_offering', NULL, 1, '2026-03-02', 'CHECK', NULL, 'POSTED', "
    "NULL, NULL, '2026-03-02T00:00:00Z', 'u');\n"
    "INSERT INTO contributions VALUES ('c3', 'm2', 'fund_missions', 'p2', 25, '2026-03-03', 'CARD', 'ünï', 'VOIDED', "
    "'v', 'r', '2026-03-03T00:00:00Z', 'u');\n"
    "INSERT INTO contribution_audit VALUES ('a1', 'c1', 'CREATE', 'admin' || char(0) || 'x', '{}', "
    "'2026-03-01T00:00:00Z');\n"
    "INSERT INTO contribution_audit VALUES ('a2', 'c3', 'VOID', 'admin', '{}', '2026-03-03T00:00:00Z');\n"
    "INSERT INTO contributions VALUES ('c4', 'm2', 'fund_missions', 'p2', 30, '2026-03-04', 'CARD', NULL, 'POSTED', "
    "NULL, NULL, '2026-03-04T00:00:00Z', 'u');\n";

// Each request goes through answer_request_text and the whole reply text is compared, so any
// change of key order, row order, escaping or a derived figure fails here.
TEST(ViewReplies, TextsAreExact) {
  struct Case {
    const char* request;
    const char* reply;
  };
  const Case cases[] = {
      {R"({"command":"list_households","args":{}})", R"({"ok":[{"id":"h1","name":"The \"Quoted\" \\ Home\u0001)"
                                                     "\x7f"
                                                     R"("},{"id":"h2","name":"Église 日 😀"}]})"},
      {R"({"command":"list_funds","args":{}})",
       R"({"ok":[{"id":"fund_tithe","name":"Tithes"},{"id":"fund_offering","name":"Offerings"},)"
       R"({"id":"fund_missions","name":"Missions"}]})"},
      {R"({"command":"list_members","args":{}})",
       R"({"ok":[{"id":"m2","household_id":null,"first_name":"Bo\nb","last_name":"Young","email":"b@x",)"
       R"("phone":null,"active":false,"giving_total_cents":30},{"id":"m1","household_id":"h1",)"
       R"("first_name":"Ann","last_name":"Zed","email":null,"phone":"555","active":true,)"
       R"("giving_total_cents":9223372036854775001}]})"},
      {R"({"command":"list_contributions","args":{}})",
       R"({"ok":[{"id":"c4","member_id":"m2","member_name":"Bo\nb Young","fund_id":"fund_missions",)"
       R"("fund_name":"Missions","pledge_id":"p2","amount_cents":30,"gift_date":"2026-03-04",)"
       R"("method":"CARD","memo":null,"status":"POSTED"},{"id":"c3","member_id":"m2",)"
       R"("member_name":"Bo\nb Young","fund_id":"fund_missions","fund_name":"Missions","pledge_id":"p2",)"
       R"("amount_cents":25,"gift_date":"2026-03-03","method":"CARD","memo":"ünï","status":"VOIDED"},)"
       R"({"id":"c2","member_id":"m1","member_name":"Ann Zed","fund_id":"fund_offering",)"
       R"("fund_name":"Offerings","pledge_id":null,"amount_cents":1,"gift_date":"2026-03-02",)"
       R"("method":"CHECK","memo":null,"status":"POSTED"},{"id":"c1","member_id":"m1",)"
       R"("member_name":"Ann Zed","fund_id":"fund_tithe","fund_name":"Tithes","pledge_id":"p1",)"
       R"("amount_cents":9223372036854775000,"gift_date":"2026-03-01","method":"CASH",)"
       R"("memo":"memo \"q\"\u001f","status":"POSTED"}]})"},
      {R"({"command":"list_contribution_audit","args":{}})",
       R"({"ok":[{"id":"a2","contribution_id":"c3","action":"VOID","actor":"admin",)"
       R"("created_at":"2026-03-03T00:00:00Z"},{"id":"a1","contribution_id":"c1","action":"CREATE",)"
       R"("actor":"admin\u0000x","created_at":"2026-03-01T00:00:00Z"}]})"},
      {R"({"command":"pledge_balances","args":{}})",
       R"({"ok":[{"pledge_id":"p2","member_id":"m2","member_name":"Bo\nb Young","label":"Odd",)"
       R"("target_cents":7,"paid_cents":30,"outstanding_cents":0},{"pledge_id":"p1","member_id":"m1",)"
       R"("member_name":"Ann Zed","label":"Build\t","target_cents":500,"paid_cents":9223372036854775000,)"
       R"("outstanding_cents":0}]})"},
      {R"({"command":"member_statement","args":{"member_id":"m1","year":2026}})",
       R"({"ok":{"member_id":"m1","member_name":"Ann Zed","year":2026,"lines":[{"gift_date":"2026-03-01",)"
       R"("fund_name":"Tithes","amount_cents":9223372036854775000,"method":"CASH","status":"POSTED"},)"
       R"({"gift_date":"2026-03-02","fund_name":"Offerings","amount_cents":1,"method":"CHECK",)"
       R"("status":"POSTED"}],"total_cents":9223372036854775001}})"},
      {R"({"command":"financial_summary","args":{"from_date":"2026-03-02","to_date":"2026-12-31"}})",
       R"({"ok":{"from_date":"2026-03-02","to_date":"2026-12-31","fund_totals":[{"fund_id":"fund_tithe",)"
       R"("fund_name":"Tithes","total_cents":0},{"fund_id":"fund_offering","fund_name":"Offerings",)"
       R"("total_cents":1},{"fund_id":"fund_missions","fund_name":"Missions","total_cents":30}],)"
       R"("grand_total_cents":31}})"},
  };
  TestApp app;
  // The three funds the replies list are not in the fixture, and the church name and configured
  // flag come from this call. Only setup is run here, so the session stays locked.
  app.ok("setup_church", {{"name", "Grace"}, {"admin_pin", "123456"}});
  app.exec(kFixture);
  // m1's giving total and statement total are 9223372036854775000 + 1 = 9223372036854775001, still
  // under the 64-bit maximum. m2's total is 30 because voided c3's 25 is left out, so p2 shows
  // paid 30 and outstanding 0 rather than 7 − 30. The summary starting 2026-03-02 leaves out c1,
  // dated 03-01, so Tithes shows 0 and the grand total is 1 + 30 = 31. A failing case prints its
  // request.
  for (const Case& c : cases) EXPECT_EQ(answer_request_text(app.state(), c.request), c.reply) << c.request;
  // The database path differs on each run, so it is spliced into the expected text.
  // session_unlocked is false since the app was set up but never unlocked.
  EXPECT_EQ(answer_request_text(app.state(), R"({"command":"get_bootstrap_state","args":{}})"),
            R"({"ok":{"church_configured":true,"church_name":"Grace","session_unlocked":false,"db_path":")" +
                app.db_path().string() + R"("}})");
}

// Applies the same exact-text check to a web-edition backup: first the preview's counts and hash,
// then the import's counts and totals.
TEST(ViewReplies, WebEditionPreviewAndImportTextsAreExact) {
  TestApp app;
  // This app is unlocked as well as set up, unlike the app of the first test.
  app.setup_and_unlock();
  // The backup file's text travels as a JSON string argument, and replace is false.
  const nlohmann::json args = {{"backup_json", read_test_data("online/realistic.json")}, {"replace", false}};
  // Both commands get identical args, so the preview and the import read the same backup.
  const auto request = [&](const char* command) { return nlohmann::json{{"command", command}, {"args", args}}.dump(); };
  // Runs before the import, on a database that holds none of this backup, and reports duplicate as
  // false.
  EXPECT_EQ(answer_request_text(app.state(), request("preview_online_import")),
            R"({"ok":{"church_name":"Riverside Fellowship","source_org_id":"org_riverside","source_hash":)"
            R"("336244cfdac78fca45bd979999d4bdb52e92d386da34626fd014d7f9dfcfc96c","duplicate":false,"households":3,)"
            R"("people":5,"funds":3,"contributions":8,"pledges":3,"unsupported_fields":["accounts","songs",)"
            R"("websitePages","stripeCustomerId"],"expected_contribution_total_cents":64700}})");
  // The import brings in 5 of the 8 contributions and 2 of the 3 pledges the preview counted. Its
  // total still equals the expected 64700, so totals_match is true, and the unsupported fields
  // repeat the preview's list.
  EXPECT_EQ(answer_request_text(app.state(), request("import_online_backup")),
            R"({"ok":{"imported_households":3,"imported_people":5,"imported_contributions":5,"imported_pledges":2,)"
            R"("actual_contribution_total_cents":64700,"expected_contribution_total_cents":64700,"totals_match":true,)"
            R"("unsupported_fields":["accounts","songs","websitePages","stripeCustomerId"]}})");
}

}  // namespace
}  // namespace awf::testing
