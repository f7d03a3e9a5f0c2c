/*
 * Exercises the pledge, statement and summary commands through a fixture that sets up and unlocks
 * a TestApp and creates two members before each test. Helpers wrap create_pledge,
 * record_contribution, void_contribution, member_statement and financial_summary, each calling
 * app.ok and returning the new id or the reply. Tests build records in sequence, then check report
 * JSON or raw SQL results. Replies are compared as ordered_json dumps, so the reply's key order is
 * part of what is checked. The last test inserts rows straight into the database to push sums past
 * 64 bits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using ojson = nlohmann::ordered_json;

// The exact text expected from a command refused after lock_session; comparisons are byte for
// byte.
constexpr const char* kLocked = "Unlock with your admin PIN to make changes.";

class Reports : public ::testing::Test {
 protected:
  // Unlocks before creating members so those app.ok calls succeed; ann and bob keep the returned
  // ids for every test.
  void SetUp() override {
    app.setup_and_unlock();
    ann = member("Ann", "Lee");
    bob = member("Bob", "Ray");
  }

  std::string member(const std::string& first, const std::string& last) {
    // create_member replies with an object, so the id is taken from its "id" field.
    return app.ok("create_member", {{"first_name", first}, {"last_name", last}})["id"].get<std::string>();
  }
  // create_pledge replies with the bare id string, unlike create_member. The label is always
  // "Pledge", which the balance test expects.
  std::string pledge(const std::string& member_id, std::int64_t target, const std::string& start = "2024-01-01",
                     const std::string& fund = "fund_missions") {
    return app
        .ok("create_pledge", {{"member_id", member_id},
                              {"fund_id", fund},
                              {"label", "Pledge"},
                              {"target_cents", target},
                              {"start_date", start}})
        .get<std::string>();
  }
  std::string gift(const std::string& member_id, std::int64_t cents, const std::string& date,
                   const std::string& fund = "fund_tithe", const std::optional<std::string>& pledge_id = {}) {
    // The pledge_id key is added only when one is given, so an unlinked gift omits the key instead
    // of sending null.
    json args = {
        {"member_id", member_id}, {"fund_id", fund}, {"amount_cents", cents}, {"gift_date", date}, {"method", "CHECK"}};
    if (pledge_id) args["pledge_id"] = *pledge_id;
    return app.ok("record_contribution", args).get<std::string>();
  }
  void void_gift(const std::string& id) { app.ok("void_contribution", {{"id", id}, {"reason", "entered twice"}}); }

  // Builds Ann's arguments without sending them, so tests can alter a field or expect an error
  // first.
  json pledge_args(std::int64_t target, const std::string& label = "Roof") const {
    return {{"member_id", ann},
            {"fund_id", "fund_missions"},
            {"label", label},
            {"target_cents", target},
            {"start_date", "2024-01-01"}};
  }
  // Both report helpers return ordered_json so that dumps keep the reply's key order.
  ojson statement(const std::string& member_id, std::int32_t year) {
    return app.ok("member_statement", {{"member_id", member_id}, {"year", year}});
  }
  ojson summary(const std::string& from, const std::string& to) {
    return app.ok("financial_summary", {{"from_date", from}, {"to_date", to}});
  }
  // Counts rows directly in the database, not through a command, to confirm that refusals wrote
  // nothing.
  std::int64_t pledges() { return app.count("SELECT COUNT(*) FROM pledges"); }

  TestApp app;
  std::string ann;
  std::string bob;
};

TEST_F(Reports, CreatePledgeStoresTheTrimmedLabelAndOneTimestamp) {
  // The label starts with an ASCII space and a U+00A0 no-break space and ends with a tab; all
  // three are trimmed.
  const std::string id = app.ok("create_pledge", pledge_args(10000, " \u00A0Roof fund\t")).get<std::string>();
  // Version nibble 4 and variant nibble 8, 9, a or b: the random UUID form.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  // created_at and updated_at must carry the same value.
  EXPECT_EQ(app.text("SELECT member_id || '|' || fund_id || '|' || label || '|' || target_cents || '|' || start_date "
                     "|| '|' || created_at || '|' || updated_at FROM pledges"),
            ann + "|fund_missions|Roof fund|10000|2024-01-01|2026-03-01T10:00:00+00:00|2026-03-01T10:00:00+00:00");
  // A missing end_date is stored as NULL.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM pledges WHERE end_date IS NULL"), 1);

  // An all-space label trims to empty, and end_date is stored verbatim without date checking; a
  // target of 1 is accepted.
  json with_end = pledge_args(1, "   ");
  with_end["end_date"] = "not a date";
  app.ok("create_pledge", with_end);
  EXPECT_EQ(app.text("SELECT label || '|' || end_date FROM pledges WHERE end_date IS NOT NULL"), "|not a date");
  // Creating pledges writes nothing to contribution_audit.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM contribution_audit"), 0);
}

TEST_F(Reports, CreatePledgeRefusals) {
  // Zero and a negative target each get the same refusal.
  for (const std::int64_t target : {std::int64_t{0}, std::int64_t{-5}}) {
    EXPECT_EQ(app.error("create_pledge", pledge_args(target)), "Pledge target must be positive.");
  }
  json unknown_member = pledge_args(100);
  unknown_member["member_id"] = "nobody";
  // Unknown member and fund ids reach the database, and its foreign key error text comes back
  // unchanged.
  EXPECT_EQ(app.error("create_pledge", unknown_member), "FOREIGN KEY constraint failed");
  json unknown_fund = pledge_args(100);
  unknown_fund["fund_id"] = "fund_nope";
  EXPECT_EQ(app.error("create_pledge", unknown_fund), "FOREIGN KEY constraint failed");

  app.ok("lock_session");
  EXPECT_EQ(app.error("create_pledge", pledge_args(0)), kLocked);  // the gate before the target
  // None of the refused calls left a pledge row.
  EXPECT_EQ(pledges(), 0);
}

// With no pledges the reply is an empty array; a fresh pledge shows paid 0, outstanding equal to
// its target, and the member's first and last names joined by a space.
TEST_F(Reports, BalanceOfAPledgeWithoutGiftsIsItsTarget) {
  EXPECT_EQ(app.ok("pledge_balances").dump(), "[]");
  const std::string id = pledge(ann, 10000);
  EXPECT_EQ(app.ok("pledge_balances").dump(), ojson::array({ojson({{"pledge_id", id},
                                                                   {"member_id", ann},
                                                                   {"member_name", "Ann Lee"},
                                                                   {"label", "Pledge"},
                                                                   {"target_cents", 10000},
                                                                   {"paid_cents", 0},
                                                                   {"outstanding_cents", 10000}})})
                                                  .dump());
}

// Trace: 4000 + 7000 = 11000 against 10000, with outstanding clamped to 0. Voiding 7000 leaves
// 4000 paid and 6000 outstanding. Bob's linked 500 makes 4500 paid and 5500 outstanding.
TEST_F(Reports, BalanceCountsLinkedPostedGiftsOfAnyMemberFundOrDate) {
  const std::string id = pledge(ann, 10000);
  gift(ann, 4000, "2024-02-01", "fund_missions", id);
  const std::string big = gift(ann, 7000, "2024-03-01", "fund_missions", id);
  gift(ann, 999, "2024-03-01", "fund_missions");  // not linked

  // Fetches afresh on each call, so every check sees the current state.
  auto balance = [&] { return app.ok("pledge_balances").at(0); };
  EXPECT_EQ(balance()["paid_cents"], 11000);
  EXPECT_EQ(balance()["outstanding_cents"], 0);  // overpaid: never negative

  void_gift(big);
  EXPECT_EQ(balance()["paid_cents"], 4000);
  EXPECT_EQ(balance()["outstanding_cents"], 6000);

  gift(bob, 500, "1999-01-01", "fund_tithe", id);  // another member, fund and year
  EXPECT_EQ(balance()["paid_cents"], 4500);
  EXPECT_EQ(balance()["outstanding_cents"], 5500);
}

// Pledges are created out of order; the reply sorts by start date descending (2025, 2024, 2023).
// It still lists an ended pledge and the pledges of a member made inactive.
TEST_F(Reports, BalancesListEveryPledgeNewestStartFirst) {
  const std::string old_one = pledge(ann, 100, "2023-01-01");
  json ended = pledge_args(200);
  ended["member_id"] = bob;
  ended["start_date"] = "2025-06-01";
  ended["end_date"] = "2025-06-30";
  const std::string newest = app.ok("create_pledge", ended).get<std::string>();
  const std::string middle = pledge(bob, 300, "2024-01-01");
  app.ok("update_member", {{"id", bob}, {"first_name", "Bob"}, {"last_name", "Ray"}, {"active", false}});

  const ojson balances = app.ok("pledge_balances");
  ASSERT_EQ(balances.size(), 3u);
  EXPECT_EQ(balances[0]["pledge_id"], newest);
  EXPECT_EQ(balances[0]["member_name"], "Bob Ray");
  EXPECT_EQ(balances[1]["pledge_id"], middle);
  EXPECT_EQ(balances[2]["pledge_id"], old_one);
}

// A gift dated 2023-12-31 lies outside 2024, so the statement still carries the member's name and
// year but has empty lines and a zero total.
TEST_F(Reports, StatementOfAnUnknownMemberOrOneWithoutGifts) {
  EXPECT_EQ(app.error("member_statement", {{"member_id", "nobody"}, {"year", 2024}}), "Member not found.");
  gift(ann, 100, "2023-12-31");
  EXPECT_EQ(statement(ann, 2024).dump(), ojson({{"member_id", ann},
                                                {"member_name", "Ann Lee"},
                                                {"year", 2024},
                                                {"lines", ojson::array()},
                                                {"total_cents", 0}})
                                             .dump());
}

// Lines cover 2024-01-01 to 2024-12-31 inclusive, sorted by gift date, so the 700 recorded last
// comes first. The voided 2000 is listed as VOIDED but not totalled, and Bob's gift is excluded.
// Total: 700 + 5000 + 300 = 6000.
TEST_F(Reports, StatementCoversTheCalendarYearAndCountsPostedOnly) {
  gift(ann, 1, "2023-12-31");
  gift(ann, 5000, "2024-06-15", "fund_offering");
  void_gift(gift(ann, 2000, "2024-03-01"));
  gift(ann, 300, "2024-12-31");
  gift(ann, 700, "2024-01-01");
  gift(ann, 2, "2025-01-01");
  gift(bob, 9999, "2024-05-05");

  const ojson s = statement(ann, 2024);
  EXPECT_EQ(
      s["lines"].dump(),
      R"([{"gift_date":"2024-01-01","fund_name":"Tithes","amount_cents":700,"method":"CHECK","status":"POSTED"},)"
      R"({"gift_date":"2024-03-01","fund_name":"Tithes","amount_cents":2000,"method":"CHECK","status":"VOIDED"},)"
      R"({"gift_date":"2024-06-15","fund_name":"Offerings","amount_cents":5000,"method":"CHECK","status":"POSTED"},)"
      R"({"gift_date":"2024-12-31","fund_name":"Tithes","amount_cents":300,"method":"CHECK","status":"POSTED"}])");
  EXPECT_EQ(s["total_cents"], 6000);
}

// Year 999 selects the gift dated "999-07-01" but not the one dated "0999-07-01".
TEST_F(Reports, StatementYearIsPlainDecimal) {
  gift(ann, 40, "999-07-01");
  gift(ann, 50, "0999-07-01");  // zero-padded years are not the year 999
  const ojson s = statement(ann, 999);
  ASSERT_EQ(s["lines"].size(), 1u);
  EXPECT_EQ(s["lines"][0]["amount_cents"], 40);
  EXPECT_EQ(s["year"], 999);

  // 2^31 is outside the i32 range, so argument parsing refuses it with this message before any
  // query runs.
  EXPECT_EQ(app.error("member_statement", {{"member_id", ann}, {"year", 2147483648LL}}),
            "invalid args `year` for command `member_statement`: invalid value: integer `2147483648`, expected i32");
}

// With no gifts, every fund still appears at zero, in tithe, offering, missions order, and both
// dates are echoed.
TEST_F(Reports, SummaryWithoutGiftsListsEveryFundAtZero) {
  EXPECT_EQ(summary("2024-01-01", "2024-12-31").dump(),
            R"({"from_date":"2024-01-01","to_date":"2024-12-31","fund_totals":[)"
            R"({"fund_id":"fund_tithe","fund_name":"Tithes","total_cents":0},)"
            R"({"fund_id":"fund_offering","fund_name":"Offerings","total_cents":0},)"
            R"({"fund_id":"fund_missions","fund_name":"Missions","total_cents":0}],"grand_total_cents":0})");
}

// Both ends are inclusive. Tithe is 100 + 200 = 300, offering 0 and missions 400. The voided 8000
// and the out-of-range 1600 and 3200 are excluded, giving a grand total of 700.
TEST_F(Reports, SummaryCountsPostedGiftsInsideTheInclusiveRange) {
  gift(ann, 100, "2024-01-01");
  gift(bob, 200, "2024-12-31");
  gift(ann, 400, "2024-07-04", "fund_missions");
  void_gift(gift(ann, 8000, "2024-05-05"));
  gift(ann, 1600, "2023-12-31");
  gift(ann, 3200, "2025-01-01");

  const ojson s = summary("2024-01-01", "2024-12-31");
  EXPECT_EQ(s["fund_totals"][0]["total_cents"], 300);
  EXPECT_EQ(s["fund_totals"][1]["total_cents"], 0);
  EXPECT_EQ(s["fund_totals"][2]["total_cents"], 400);
  EXPECT_EQ(s["grand_total_cents"], 700);

  // Any texts are taken as they come; a reversed range holds nothing.
  const ojson odd = summary("zzz", "aaa");
  EXPECT_EQ(odd["from_date"], "zzz");
  EXPECT_EQ(odd["to_date"], "aaa");
  EXPECT_EQ(odd["grand_total_cents"], 0);
  EXPECT_EQ(odd["fund_totals"].size(), 3u);
  // From "" to "~" takes in every date here: 100 + 200 + 400 + 1600 + 3200 = 5500, while the
  // voided 8000 still counts for nothing.
  EXPECT_EQ(summary("", "~")["grand_total_cents"], 5500);
}

// One voided gift linked to a pledge: every total ignores it, yet the statement still lists it as
// a line.
TEST_F(Reports, AVoidedGiftCountsInNoTotal) {
  const std::string id = pledge(ann, 1000);
  const std::string gift_id = gift(ann, 600, "2024-04-01", "fund_tithe", id);
  void_gift(gift_id);

  EXPECT_EQ(app.ok("list_members").at(0)["giving_total_cents"], 0);
  EXPECT_EQ(app.ok("pledge_balances").at(0)["paid_cents"], 0);
  EXPECT_EQ(app.ok("pledge_balances").at(0)["outstanding_cents"], 1000);
  EXPECT_EQ(statement(ann, 2024)["total_cents"], 0);
  EXPECT_EQ(statement(ann, 2024)["lines"].size(), 1u);
  EXPECT_EQ(summary("2024-01-01", "2024-12-31")["grand_total_cents"], 0);
}

TEST_F(Reports, TotalsBeyondSixtyFourBitsAreAnErrorNotAWrap) {
  // Imported records are not bound by the page's amounts; each fund sum alone still fits.
  ASSERT_TRUE(app.raw_db()
                  .execute_batch("INSERT INTO contributions (id, member_id, fund_id, amount_cents, gift_date, method, "
                                 "status, created_at, updated_at) VALUES "
                                 "('big1', '" +
                                 ann +
                                 "', 'fund_tithe', 9223372036854775807, '2024-01-01', 'CASH', "
                                 "'POSTED', 't', 't'), "
                                 "('big2', '" +
                                 ann + "', 'fund_offering', 1, '2024-01-02', 'CASH', 'POSTED', 't', 't')")
                  .ok());
  // The tithe sum alone is the largest int64 value, so the grand total's extra 1 overflows and
  // both reports fail instead of wrapping.
  EXPECT_EQ(app.error("financial_summary", {{"from_date", "2024-01-01"}, {"to_date", "2024-12-31"}}),
            "integer overflow");
  EXPECT_EQ(app.error("member_statement", {{"member_id", ann}, {"year", 2024}}), "integer overflow");
}

}  // namespace
}  // namespace awf::testing
