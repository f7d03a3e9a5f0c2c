// No accepted gift, pledge or import may leave a total that the main screen cannot add up:
// after every accepted case the page's first load still succeeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "db/gift_totals.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

// The largest signed 64-bit value. Files and web-edition imports place gifts near it through raw
// SQL or JSON, so that summing posted gifts could pass it.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The per-entry limit on typed gifts, corrections and pledge targets. Cases test the limit exactly
// and one cent above it, and the random test uses it to leave room below kMax.
constexpr std::int64_t kCeiling = db::kMaxEntryCents;
// This is the exact refusal text for a typed gift or a correction above the per-entry limit. The
// totals check has its own texts, kEntryTotalsTooLargeText and kGiftTotalsTooLargeText.
constexpr const char* kAmountTooLarge = "Amount must not exceed $1,000,000,000.00.";
constexpr const char* kTargetTooLarge = "Pledge target must not exceed $1,000,000,000.00.";
// One password is used both to export the encrypted backup in make_backup and to import it again
// in the encrypted case.
constexpr const char* kPassword = "long enough";

// The page's first load, in the page's order, then the reports over every gift and member.
void expect_first_load_works(TestApp& app) {
  // The financial summary runs from 0000-01-01 to 9999-12-31, so every gift falls inside the range
  // the summary adds up.
  std::vector<std::pair<std::string, json>> requests = {
      {"get_bootstrap_state", json::object()},
      {"list_members", json::object()},
      {"list_contributions", {{"limit", 100}}},
      {"pledge_balances", json::object()},
      {"list_funds", json::object()},
      {"financial_summary", {{"from_date", "0000-01-01"}, {"to_date", "9999-12-31"}}},
  };
  // One member_statement request is added for each member, in insertion order. The year is 2026
  // because every gift and correction in these tests is dated in 2026.
  auto members = app.raw_db().prepare("SELECT id FROM members ORDER BY rowid");
  // An ASSERT failure here returns only from this helper. The caller's loop still goes on and
  // reports the failure under its SCOPED_TRACE.
  ASSERT_TRUE(members) << members.error();
  while (*members->step()) requests.push_back({"member_statement", {{"member_id", *members->text(0)}, {"year", 2026}}});
  // EXPECT is used rather than ASSERT, so every command that fails is reported, not just the
  // first.
  for (const auto& [command, args] : requests) {
    const bridge::Reply reply = app.call(command, args);
    EXPECT_TRUE(reply.ok()) << command << ": " << reply.error();
  }
}

// A plain backup (and, when asked, its encrypted form) of one member with a gift of each amount
// and status.
struct Backup {
  std::string plain;
  // This stays empty unless make_backup is called with encrypt set.
  std::string encrypted;
};

// The backup is built in a separate app, so its ids and church differ from those of the app that
// imports it. The member id 'fm' is fixed because TypedGiftsCannotTipAnImportedTotalOver records
// gifts for it after importing.
Backup make_backup(std::initializer_list<std::pair<std::int64_t, const char*>> gifts, bool encrypt = false) {
  TestApp source;
  source.setup_and_unlock("Elsewhere");
  // Raw SQL inserts skip the bridge's per-entry limit, so the file can hold amounts up to kMax and
  // VOIDED rows.
  source.exec(
      "INSERT INTO members (id, first_name, last_name, created_at, updated_at) "
      "VALUES ('fm', 'File', 'Member', 't', 't');");
  // Row ids run fc1, fc2 and so on, so each gift in one file has its own id.
  int n = 0;
  for (const auto& [cents, status] : gifts) {
    source.exec(
        "INSERT INTO contributions (id, member_id, fund_id, amount_cents, gift_date, status, created_at, "
        "updated_at) VALUES ('fc" +
        std::to_string(++n) + "', 'fm', 'fund_tithe', " + std::to_string(cents) + ", '2026-02-01', '" + status +
        "', 't', 't');");
  }
  // The plain export is always taken. The encrypted export is taken only when asked, since most
  // cases do not need it.
  Backup backup{source.ok("export_backup").get<std::string>(), ""};
  if (encrypt) backup.encrypted = source.ok("export_backup_encrypted", {{"password", kPassword}}).get<std::string>();
  return backup;
}

// A web-edition file of one person with a gift of each amount; its id names the file, since
// the same text imported twice is a duplicate.
std::string web_file(const std::string& org_id, std::initializer_list<std::int64_t> gifts) {
  // The contributions array is joined with a comma before every entry but the first. For example,
  // web_file("x", {5, 7}) gives gifts x_c1 of 5 and x_c2 of 7.
  std::string contributions;
  int n = 0;
  for (const std::int64_t cents : gifts) {
    if (n) contributions += ',';
    contributions += R"({"id":")" + org_id + "_c" + std::to_string(++n) +
                     R"(","personId":"wp","fundId":"fund_tithe","amountCents":)" + std::to_string(cents) + "}";
  }
  // The file's own id is org_id. Callers pass a different org_id for each file, so a file is not
  // refused as already imported.
  return R"({"id":")" + org_id +
         R"(","name":"Online","people":[{"id":"wp","firstName":"Web","lastName":"Person"}],)"
         R"("contributionBatches":[{"date":"2026-02-01","contributions":[)" +
         contributions + "]}]}";
}

// These are the arguments for record_contribution with a fixed fund, date and method, so only the
// member and the amount vary.
json gift(const std::string& member_id, std::int64_t cents) {
  return {{"member_id", member_id},
          {"fund_id", "fund_tithe"},
          {"amount_cents", cents},
          {"gift_date", "2026-02-01"},
          {"method", "CASH"}};
}

TEST(TotalsCheck, EveryAcceptedCaseLeavesTheFirstLoadWorking) {
  // The two posted kMax gifts overflow once summed. The encrypted form is also made, for the
  // encrypted-import case.
  const Backup two_max = make_backup({{kMax, "POSTED"}, {kMax, "POSTED"}}, true);
  // kMax - 50 alone fits. With the 100 cents the case records first, the posted total would be
  // kMax + 50.
  const Backup one_near_max = make_backup({{kMax - 50, "POSTED"}});
  // 4,000,000,000,000,000,000 plus kMax / 2 (4,611,686,018,427,387,903) is
  // 8,611,686,018,427,387,903. That is still below kMax, so this merge must be accepted.
  const Backup large_but_fits = make_backup({{4'000'000'000'000'000'000, "POSTED"}, {kMax / 2, "POSTED"}});
  // Only the kMax / 2 gift is posted. The voided kMax gifts must not count toward the total, so
  // this merge is accepted.
  const Backup voided_max = make_backup({{kMax, "VOIDED"}, {kMax, "VOIDED"}, {kMax / 2, "POSTED"}});

  // The closure keeps a reference to the Backup. That works because the Backups are locals
  // declared before cases and outlive every call.
  const auto import_plain = [](const Backup& b, bool replace) {
    return [&b, replace](TestApp& app, const std::string&) {
      return app.call("import_backup", {{"backup_json", b.plain}, {"replace", replace}});
    };
  };
  // The text is moved into the closure because web_file returns a temporary that would otherwise
  // be gone when the case runs.
  const auto import_web = [](std::string text, bool replace) {
    return [text = std::move(text), replace](TestApp& app, const std::string&) {
      return app.call("import_online_backup", {{"backup_json", text}, {"replace", replace}});
    };
  };
  struct Case {
    const char* name;
    std::function<bridge::Reply(TestApp&, const std::string& member_id)> act;
    std::string refused;  // "" when the case is accepted
  };
  // Each case acts on a fresh, unlocked app with one member. refused is empty when the last call
  // must succeed; otherwise it holds the exact error expected.
  const Case cases[] = {
      {"two gifts at the ceiling",
       [](TestApp& app, const std::string& m) {
         // Two gifts at the ceiling sum to twice the ceiling, well within 64 bits, so the second
         // is accepted too.
         app.ok("record_contribution", gift(m, kCeiling));
         return app.call("record_contribution", gift(m, kCeiling));
       },
       ""},
      {"gift just above the ceiling",
       [](TestApp& app, const std::string& m) { return app.call("record_contribution", gift(m, kCeiling + 1)); },
       kAmountTooLarge},
      {"gift of the 64-bit maximum after a small one",
       [](TestApp& app, const std::string& m) {
         // kMax is refused by the per-entry limit, with the amount text rather than a totals text,
         // even though a posted gift already exists.
         app.ok("record_contribution", gift(m, 1));
         return app.call("record_contribution", gift(m, kMax));
       },
       kAmountTooLarge},
      {"correction to the ceiling",
       [](TestApp& app, const std::string& m) {
         // The 500-cent gift is corrected to the ceiling while another ceiling gift is posted. The
         // total of two ceilings fits.
         const std::string id = app.ok("record_contribution", gift(m, 500)).get<std::string>();
         app.ok("record_contribution", gift(m, kCeiling));
         return app.call(
             "correct_contribution",
             {{"id", id}, {"amount_cents", kCeiling}, {"gift_date", "2026-02-02"}, {"fund_id", "fund_tithe"}});
       },
       ""},
      {"correction to the 64-bit maximum",
       [](TestApp& app, const std::string& m) {
         // A correction is held to the same per-entry limit as a new gift.
         const std::string id = app.ok("record_contribution", gift(m, 500)).get<std::string>();
         app.ok("record_contribution", gift(m, 1));
         return app.call("correct_contribution",
                         {{"id", id}, {"amount_cents", kMax}, {"gift_date", "2026-02-02"}, {"fund_id", "fund_tithe"}});
       },
       kAmountTooLarge},
      {"pledge at the ceiling paid twice over at the ceiling",
       [](TestApp& app, const std::string& m) {
         // A pledge target at the ceiling is accepted. Paying it twice at the ceiling overpays it,
         // and both payments are still accepted.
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
         // A target above the ceiling is refused with the pledge text, not the amount text.
         return app.call("create_pledge", {{"member_id", m},
                                           {"fund_id", "fund_tithe"},
                                           {"label", "Roof"},
                                           {"target_cents", kMax},
                                           {"start_date", "2026-01-01"}});
       },
       kTargetTooLarge},
      {"merge of two gifts at the 64-bit maximum", import_plain(two_max, false), db::kGiftTotalsTooLargeText},
      {"replace by two gifts at the 64-bit maximum", import_plain(two_max, true), db::kGiftTotalsTooLargeText},
      {"merge whose file alone fits but not with the desktop's gifts",
       [&](TestApp& app, const std::string& m) {
         // The desktop's 100 plus the file's kMax - 50 comes to kMax + 50, so the merge is refused
         // even though the file alone fits.
         app.ok("record_contribution", gift(m, 100));
         return import_plain(one_near_max, false)(app, m);
       },
       db::kGiftTotalsTooLargeText},
      {"encrypted import of two gifts at the 64-bit maximum",
       [&](TestApp& app, const std::string&) {
         return app.call("import_backup_encrypted",
                         {{"backup_json", two_max.encrypted}, {"password", kPassword}, {"replace", false}});
       },
       db::kGiftTotalsTooLargeText},
      {"web-edition file of two gifts at the 64-bit maximum", import_web(web_file("two_max", {kMax, kMax}), false),
       db::kGiftTotalsTooLargeText},
      {"web-edition merge whose file alone fits but not with the desktop's gifts",
       [&](TestApp& app, const std::string& m) {
         app.ok("record_contribution", gift(m, 100));
         return import_web(web_file("near_max", {kMax - 50}), false)(app, m);
       },
       db::kGiftTotalsTooLargeText},
      {"web-edition replace of the desktop's gifts by one at the 64-bit maximum",
       [&](TestApp& app, const std::string& m) {
         // Replace deletes the desktop's ceiling gift first, leaving only the file's kMax gift,
         // which fits on its own. The import is accepted.
         app.ok("record_contribution", gift(m, kCeiling));
         return import_web(web_file("one_max", {kMax}), true)(app, m);
       },
       ""},
      {"merge of large gifts whose total still fits", import_plain(large_but_fits, false), ""},
      {"merge of voided gifts at the 64-bit maximum", import_plain(voided_max, false), ""},
  };
  // A new app for each case, so no gift or import from one case affects the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    app.setup_and_unlock();
    const std::string member =
        app.ok("create_member", {{"first_name", "Ann"}, {"last_name", "Smith"}})["id"].get<std::string>();
    const bridge::Reply reply = c.act(app, member);
    // An empty refused text means the case must succeed.
    if (c.refused.empty()) {
      EXPECT_TRUE(reply.ok()) << reply.error();
    } else {
      EXPECT_FALSE(reply.ok());
      EXPECT_EQ(reply.error(), c.refused);
    }
    // The check runs after both accepted and refused cases. A refusal must also leave the reports
    // working.
    expect_first_load_works(app);
  }
}

// A refused import leaves every table as it was, the replace's deletions included.
TEST(TotalsCheck, RefusedImportLeavesNothingBehind) {
  const Backup two_max = make_backup({{kMax, "POSTED"}, {kMax, "POSTED"}});
  const std::string web_two_max = web_file("two_max", {kMax, kMax});
  // Both import commands are tried, each as a merge and as a replace: four runs, each in a fresh
  // app.
  for (const char* command : {"import_backup", "import_online_backup"}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::string(command) + (replace ? " replace" : " merge"));
      TestApp app;
      app.setup_and_unlock();
      const std::string member =
          app.ok("create_member", {{"first_name", "Ann"}, {"last_name", "Smith"}})["id"].get<std::string>();
      // This gives the replace something to delete, so a refused replace must be shown to have
      // kept it.
      app.ok("record_contribution", gift(member, 700));
      // This snapshots every table. After the refusal, the dump must match it byte for byte.
      const std::string before = app.dump_tables();
      const std::string& text = std::string(command) == "import_backup" ? two_max.plain : web_two_max;
      EXPECT_EQ(app.error(command, {{"backup_json", text}, {"replace", replace}}), db::kGiftTotalsTooLargeText);
      EXPECT_EQ(app.dump_tables(), before);
    }
  }
}

// One gift under the ceiling can still tip an imported total over: each typed gift and each
// correction is refused once the posted gifts would pass 64 bits, and nothing of it remains.
TEST(TotalsCheck, TypedGiftsCannotTipAnImportedTotalOver) {
  // The file's single gift is kMax - kCeiling, so one typed gift at the ceiling brings the posted
  // total to exactly kMax.
  const Backup near_max = make_backup({{kMax - kCeiling, "POSTED"}});
  TestApp app;
  app.setup_and_unlock();
  // Replace leaves only the file's rows. The member to give under is therefore the file's 'fm'.
  app.ok("import_backup", {{"backup_json", near_max.plain}, {"replace", true}});
  const std::string member = "fm";
  const std::string filling = app.ok("record_contribution", gift(member, kCeiling)).get<std::string>();
  expect_first_load_works(app);  // the total is now the 64-bit maximum itself

  std::string before = app.dump_tables();
  // One more cent would make the total kMax + 1. The typed gift is refused with the entry totals
  // text, and no row is written.
  EXPECT_EQ(app.error("record_contribution", gift(member, 1)), db::kEntryTotalsTooLargeText);
  EXPECT_EQ(app.dump_tables(), before);

  // Voiding the filling gift drops the total back to kMax - kCeiling. The two 1-cent gifts then
  // make it kMax - kCeiling + 2.
  app.ok("void_contribution", {{"id", filling}, {"reason", "typed twice"}});
  app.ok("record_contribution", gift(member, 1));
  const std::string small = app.ok("record_contribution", gift(member, 1)).get<std::string>();
  const auto correction = [&](std::int64_t cents) {
    return json{{"id", small}, {"amount_cents", cents}, {"gift_date", "2026-02-03"}, {"fund_id", "fund_offering"}};
  };
  before = app.dump_tables();
  // Correcting one 1-cent gift to kCeiling gives kMax - kCeiling + 1 + kCeiling, which is kMax +
  // 1. The correction is refused and the tables are unchanged.
  EXPECT_EQ(app.error("correct_contribution", correction(kCeiling)), db::kEntryTotalsTooLargeText);
  EXPECT_EQ(app.dump_tables(), before);
  // kCeiling - 1 instead lands exactly on kMax, so the correction is accepted.
  app.ok("correct_contribution", correction(kCeiling - 1));
  expect_first_load_works(app);

  // The church's own export, at the very limit, restores.
  const std::string exported = app.ok("export_backup").get<std::string>();
  // A fresh app must accept a replace by a file whose posted total is exactly kMax.
  TestApp restored;
  restored.setup_and_unlock();
  restored.ok("import_backup", {{"backup_json", exported}, {"replace", true}});
  expect_first_load_works(restored);
}

// Random sequences of every command that adds to, moves or removes posted gifts, with amounts
// near the limits: whatever is accepted, the reports still add up; whatever is refused leaves
// every table as it was.
TEST(TotalsCheck, NoSequenceOfCommandsOverflowsAReport) {
  // The file's gift is kMax - 3 * kCeiling, so three more ceiling gifts exactly reach kMax.
  const Backup near_max = make_backup({{kMax - 3 * kCeiling, "POSTED"}});
  // kMax / 2 is posted. The ceiling gift is voided, so a merge of this file adds only kMax / 2 to
  // the posted total.
  const Backup half = make_backup({{kMax / 2, "POSTED"}, {kCeiling, "VOIDED"}});
  const std::int64_t amounts[] = {1, 2500, kCeiling / 2, kCeiling - 1, kCeiling};
  const std::int64_t web_amounts[] = {kMax - 3 * kCeiling, kMax / 2, kCeiling};

  TestApp app;
  app.setup_and_unlock();
  const std::string ann =
      app.ok("create_member", {{"first_name", "Ann"}, {"last_name", "Smith"}})["id"].get<std::string>();
  // The pledge lets record_contribution steps link a gift to it.
  app.ok("create_pledge", {{"member_id", ann},
                           {"fund_id", "fund_tithe"},
                           {"label", "Roof"},
                           {"target_cents", kCeiling},
                           {"start_date", "2026-01-01"}});

  // A fixed seed makes every run take the same 200 steps.
  std::mt19937 random(20261216);
  // Returns a uniform index in [0, n - 1]. n must be at least 1, which pick ensures by checking
  // for an empty list first.
  const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  // Rows are picked in the order they went in, not by their random ids, so that every run takes
  // the same sequence and reaches the limits the same way.
  const auto pick = [&](const std::string& sql) -> std::string {
    std::vector<std::string> ids;
    auto stmt = app.raw_db().prepare(sql);
    while (stmt && *stmt->step()) ids.push_back(*stmt->text(0));
    // With no matching rows, "none" is sent. That id names no row, so the command acts on nothing.
    return ids.empty() ? "none" : ids[below(ids.size())];
  };
  std::map<std::string, int> accepted;
  std::map<std::string, int> refused_for_total;
  for (int step = 0; step < 200; ++step) {
    // Kinds 0 to 3 record a gift, and kind 3 also links it to the pledge. Kinds 4 to 6 correct a
    // gift, 7 voids one, 8 imports a backup, and 9 and 10 import a web-edition file.
    const std::size_t kind = below(11);
    std::string command;
    json args;
    if (kind <= 3) {
      command = "record_contribution";
      args = gift(pick("SELECT id FROM members ORDER BY rowid"), amounts[below(5)]);
      if (kind == 3) args["pledge_id"] = pick("SELECT id FROM pledges ORDER BY rowid");
    } else if (kind <= 6) {
      command = "correct_contribution";
      args = {{"id", pick("SELECT id FROM contributions ORDER BY rowid")},
              {"amount_cents", amounts[below(5)]},
              {"gift_date", "2026-03-01"},
              {"fund_id", "fund_missions"}};
    } else if (kind == 7) {
      command = "void_contribution";
      args = {{"id", pick("SELECT id FROM contributions WHERE status = 'POSTED' ORDER BY rowid")},
              {"reason", "wrong gift"}};
    } else if (kind == 8) {
      command = "import_backup";
      // The backup is near_max or half with even odds. Replace is chosen about one time in three.
      args = {{"backup_json", below(2) ? near_max.plain : half.plain}, {"replace", below(3) == 0}};
    } else {
      // A file of its own each time, so that none is refused as already imported.
      command = "import_online_backup";
      args = {{"backup_json", web_file("web_" + std::to_string(step), {web_amounts[below(3)]})},
              {"replace", below(3) == 0}};
    }
    // The trace is cut to 160 characters because the backup text in args is long.
    SCOPED_TRACE("step " + std::to_string(step) + ": " + command + " " + args.dump().substr(0, 160));
    const std::string before = app.dump_tables();
    const bridge::Reply reply = app.call(command, args);
    if (reply.ok()) {
      ++accepted[command];
    } else {
      // Every refusal, whatever its reason, must leave the tables as they were. Only refusals with
      // the two totals texts are counted toward the check below.
      EXPECT_EQ(app.dump_tables(), before) << reply.error();
      if (reply.error() == db::kEntryTotalsTooLargeText || reply.error() == db::kGiftTotalsTooLargeText)
        ++refused_for_total[command];
    }
    expect_first_load_works(app);
    // The loop stops at the first failure, so later steps do not pile up reports that follow from
    // it.
    if (::testing::Test::HasFailure()) break;
  }
  // The sequence reached the limits: some of each kind were accepted, some refused for the total.
  for (const char* command :
       {"record_contribution", "correct_contribution", "void_contribution", "import_backup", "import_online_backup"})
    EXPECT_GT(accepted[command], 0) << command;
  // void_contribution is left out because voiding only lowers the posted total, so it has no
  // totals refusal to reach.
  for (const char* command : {"record_contribution", "correct_contribution", "import_backup", "import_online_backup"})
    EXPECT_GT(refused_for_total[command], 0) << command;
}

}  // namespace
}  // namespace awf::testing
