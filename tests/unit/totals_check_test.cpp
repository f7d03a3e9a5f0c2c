// No accepted gift, pledge or import may leave a total that the main screen cannot add up:
// after every accepted case the page's first load still succeeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "reports/totals_check.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The largest amount a single gift or pledge target may have; the two refusal texts below state it
// in dollars.
constexpr std::int64_t kCeiling = reports::kMaxEntryCents;
constexpr const char* kAmountTooLarge = "Amount must not exceed $1,000,000,000.00.";
constexpr const char* kTargetTooLarge = "Pledge target must not exceed $1,000,000,000.00.";
constexpr const char* kPassword = "long enough";

// The page's first load, in the page's order.
void expect_first_load_works(TestApp& app) {
  const std::pair<const char*, json> requests[] = {
      {"get_bootstrap_state", json::object()},  {"list_members", json::object()},
      {"list_contributions", {{"limit", 100}}}, {"pledge_balances", json::object()},
      {"list_funds", json::object()},
  };
  for (const auto& [command, args] : requests) {
    const bridge::Reply reply = app.call(command, args);
    // Each failure is reported with its command name, so a broken load shows which request failed.
    EXPECT_TRUE(reply.ok()) << command << ": " << reply.error();
  }
}

// A plain backup (and, when asked, its encrypted form) of one member with a gift of each amount
// and status.
struct Backup {
  std::string plain;
  std::string encrypted;
};

// The gifts are inserted by raw SQL in a separate app, which bypasses the per-gift ceiling of
// record_contribution. This lets amounts up to the 64-bit maximum reach the exported file.
Backup make_backup(std::initializer_list<std::pair<std::int64_t, const char*>> gifts, bool encrypt = false) {
  TestApp source;
  source.setup_and_unlock("Elsewhere");
  source.exec(
      "INSERT INTO members (id, first_name, last_name, created_at, updated_at) "
      "VALUES ('fm', 'File', 'Member', 't', 't');");
  int n = 0;
  for (const auto& [cents, status] : gifts) {
    source.exec(
        "INSERT INTO contributions (id, member_id, fund_id, amount_cents, gift_date, status, created_at, "
        "updated_at) VALUES ('fc" +
        std::to_string(++n) + "', 'fm', 'fund_tithe', " + std::to_string(cents) + ", '2026-02-01', '" + status +
        "', 't', 't');");
  }
  Backup backup{source.ok("export_backup").get<std::string>(), ""};
  // Only the cases that need an encrypted import pay for the encrypted export.
  if (encrypt) backup.encrypted = source.ok("export_backup_encrypted", {{"password", kPassword}}).get<std::string>();
  return backup;
}

json gift(const std::string& member_id, std::int64_t cents) {
  return {{"member_id", member_id},
          {"fund_id", "fund_tithe"},
          {"amount_cents", cents},
          {"gift_date", "2026-02-01"},
          {"method", "CASH"}};
}

TEST(TotalsCheck, EveryAcceptedCaseLeavesTheFirstLoadWorking) {
  // Two gifts of kMax each sum past the 64-bit range on their own.
  const Backup two_max = make_backup({{kMax, "POSTED"}, {kMax, "POSTED"}}, true);
  // A gift of kMax−50 fits alone, but any desktop gift above 50 cents pushes the total past kMax.
  const Backup one_near_max = make_backup({{kMax - 50, "POSTED"}});
  // 4,000,000,000,000,000,000 + kMax/2 = 8,611,686,018,427,387,903, which is below kMax, so the
  // merge must be accepted.
  const Backup large_but_fits = make_backup({{4'000'000'000'000'000'000, "POSTED"}, {kMax / 2, "POSTED"}});
  // The accepted expectation shows that voided gifts are left out of the total, leaving only
  // kMax/2.
  const Backup voided_max = make_backup({{kMax, "VOIDED"}, {kMax, "VOIDED"}, {kMax / 2, "POSTED"}});

  const auto import_plain = [](const Backup& b, bool replace) {
    // b is captured by reference, so the Backup objects must outlive the cases; they do, since
    // they are declared earlier in this function.
    return [&b, replace](TestApp& app, const std::string&) {
      return app.call("import_backup", {{"backup_json", b.plain}, {"replace", replace}});
    };
  };
  struct Case {
    const char* name;
    std::function<bridge::Reply(TestApp&, const std::string& member_id)> act;
    std::string refused;  // "" when the case is accepted
  };
  const Case cases[] = {
      {"two gifts at the ceiling",
       [](TestApp& app, const std::string& m) {
         app.ok("record_contribution", gift(m, kCeiling));
         // Two gifts at the ceiling add up to 2·kCeiling for this member and fund, which must
         // still total within range.
         return app.call("record_contribution", gift(m, kCeiling));
       },
       ""},
      {"gift just above the ceiling",
       [](TestApp& app, const std::string& m) { return app.call("record_contribution", gift(m, kCeiling + 1)); },
       kAmountTooLarge},
      {"gift of the 64-bit maximum after a small one",
       [](TestApp& app, const std::string& m) {
         app.ok("record_contribution", gift(m, 1));
         // A gift of kMax is refused by the per-gift ceiling before any total could overflow.
         return app.call("record_contribution", gift(m, kMax));
       },
       kAmountTooLarge},
      {"correction to the ceiling",
       [](TestApp& app, const std::string& m) {
         // record_contribution's value is the new gift's id, which the correction then targets.
         const std::string id = app.ok("record_contribution", gift(m, 500)).get<std::string>();
         app.ok("record_contribution", gift(m, kCeiling));
         return app.call(
             "correct_contribution",
             {{"id", id}, {"amount_cents", kCeiling}, {"gift_date", "2026-02-02"}, {"fund_id", "fund_tithe"}});
       },
       ""},
      {"correction to the 64-bit maximum",
       [](TestApp& app, const std::string& m) {
         const std::string id = app.ok("record_contribution", gift(m, 500)).get<std::string>();
         app.ok("record_contribution", gift(m, 1));
         return app.call("correct_contribution",
                         {{"id", id}, {"amount_cents", kMax}, {"gift_date", "2026-02-02"}, {"fund_id", "fund_tithe"}});
       },
       kAmountTooLarge},
      {"pledge at the ceiling paid twice over at the ceiling",
       [](TestApp& app, const std::string& m) {
         // create_pledge's value is the pledge id; both gifts are tied to it, so its paid amount
         // reaches twice the ceiling.
         const std::string pledge = app.ok("create_pledge", {{"member_id", m},
                                                             {"fund_id", "fund_tithe"},
                                                             {"label", "Roof"},
                                                             {"target_cents", kCeiling},
                                                             {"start_date", "2026-01-01"}})
                                        .get<std::string>();
         json g = gift(m, kCeiling);
         g["pledge_id"] = pledge;
         app.ok("record_contribution", g);
         return app.call("record_contribution", g);
       },
       ""},
      {"pledge target above the ceiling",
       [](TestApp& app, const std::string& m) {
         return app.call("create_pledge", {{"member_id", m},
                                           {"fund_id", "fund_tithe"},
                                           {"label", "Roof"},
                                           {"target_cents", kMax},
                                           {"start_date", "2026-01-01"}});
       },
       kTargetTooLarge},
      {"merge of two gifts at the 64-bit maximum", import_plain(two_max, false), reports::kGiftTotalsTooLargeText},
      {"replace by two gifts at the 64-bit maximum", import_plain(two_max, true), reports::kGiftTotalsTooLargeText},
      {"merge whose file alone fits but not with the desktop's gifts",
       [&](TestApp& app, const std::string& m) {
         app.ok("record_contribution", gift(m, 100));
         // 100 cents plus kMax−50 passes kMax by 50, so the merge is refused although the file
         // alone fits.
         return import_plain(one_near_max, false)(app, m);
       },
       reports::kGiftTotalsTooLargeText},
      {"encrypted import of two gifts at the 64-bit maximum",
       [&](TestApp& app, const std::string&) {
         return app.call("import_backup_encrypted",
                         {{"backup_json", two_max.encrypted}, {"password", kPassword}, {"replace", false}});
       },
       reports::kGiftTotalsTooLargeText},
      {"merge of large gifts whose total still fits", import_plain(large_but_fits, false), ""},
      {"merge of voided gifts at the 64-bit maximum", import_plain(voided_max, false), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh app, so no case's gifts reach the next one.
    TestApp app;
    app.setup_and_unlock();
    const std::string member =
        app.ok("create_member", {{"first_name", "Ann"}, {"last_name", "Smith"}})["id"].get<std::string>();
    const bridge::Reply reply = c.act(app, member);
    if (c.refused.empty()) {
      EXPECT_TRUE(reply.ok()) << reply.error();
    } else {
      EXPECT_FALSE(reply.ok());
      EXPECT_EQ(reply.error(), c.refused);
    }
    // This runs for refused cases too, so a refusal must also leave the first load working.
    expect_first_load_works(app);
  }
}

// A refused import leaves every table as it was, the replace's deletions included.
TEST(TotalsCheck, RefusedImportLeavesNothingBehind) {
  const Backup two_max = make_backup({{kMax, "POSTED"}, {kMax, "POSTED"}});
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "merge");
    TestApp app;
    app.setup_and_unlock();
    const std::string member =
        app.ok("create_member", {{"first_name", "Ann"}, {"last_name", "Smith"}})["id"].get<std::string>();
    app.ok("record_contribution", gift(member, 700));
    // A snapshot of every table, each value with its storage class, taken before the refused
    // import.
    const std::string before = app.dump_tables();
    EXPECT_EQ(app.error("import_backup", {{"backup_json", two_max.plain}, {"replace", replace}}),
              reports::kGiftTotalsTooLargeText);
    // An equal dump shows that the replace's deletions were undone along with any inserts.
    EXPECT_EQ(app.dump_tables(), before);
  }
}

}  // namespace
}  // namespace awf::testing
