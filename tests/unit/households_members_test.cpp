/*
 * Drives the household and member commands through TestApp and checks both the replies and the
 * stored rows. It covers gating before unlock, name trimming, NULL for absent optionals,
 * foreign-key refusals, full overwrite on update, byte-order sorting, and giving totals from
 * posted gifts only. People tests start set up and unlocked; PeopleFresh tests build their own app
 * to see the empty or locked state. Timestamps are compared against the test clock's start, which
 * moves only when advanced.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using namespace std::chrono;
using ojson = nlohmann::ordered_json;

// This is the exact refusal text for a changing command while the app is set up but not unlocked.
constexpr const char* kLocked = "Unlock with your admin PIN to make changes.";

class People : public ::testing::Test {
 protected:
  void SetUp() override { app.setup_and_unlock(); }

  std::string member(const std::string& first, const std::string& last) {
    return app.ok("create_member", {{"first_name", first}, {"last_name", last}})["id"].get<std::string>();
  }
  // Returns the new contribution's id, so a test can void the gift it just made.
  std::string gift(const std::string& member_id, std::int64_t cents) {
    return app
        .ok("record_contribution", {{"member_id", member_id},
                                    {"fund_id", "fund_tithe"},
                                    {"amount_cents", cents},
                                    {"gift_date", "2026-02-01"},
                                    {"method", "CASH"}})
        .get<std::string>();
  }

  TestApp app;
};

// Without setup, reads still answer. The three default funds come in a fixed order that is not
// alphabetical by name.
TEST(PeopleFresh, ListsAreEmptyAndFundsComeInSortOrder) {
  TestApp app;
  EXPECT_EQ(app.ok("list_households").dump(), "[]");
  EXPECT_EQ(app.ok("list_members").dump(), "[]");
  EXPECT_EQ(app.ok("list_funds").dump(),
            R"([{"id":"fund_tithe","name":"Tithes"},{"id":"fund_offering","name":"Offerings"},)"
            R"({"id":"fund_missions","name":"Missions"}])");
}

TEST(PeopleFresh, ChangingCommandsAreGatedBeforeTheirArgumentsAreLookedAt) {
  TestApp app;
  // The church is set up but left locked.
  app.ok("setup_church", {{"name", "Grace"}, {"admin_pin", "123456"}});
  // The member is written with raw SQL because create_member is gated while locked.
  ASSERT_TRUE(app.raw_db()
                  .execute_batch("INSERT INTO members (id, first_name, last_name, created_at, updated_at) "
                                 "VALUES ('m1', 'Ann', 'Lee', 't', 't')")
                  .ok());
  // Each case's arguments would fail on their own, such as an unknown household. Getting kLocked
  // instead shows the gate is checked first.
  const struct {
    const char* command;
    json args;
  } cases[] = {
      {"create_household", {{"name", "Smith"}}},
      {"create_member", {{"first_name", "A"}, {"last_name", "B"}, {"household_id", "no-such-household"}}},
      {"update_member", {{"id", "m1"}, {"first_name", "X"}, {"last_name", "Y"}, {"active", false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(app.error(c.command, c.args), kLocked) << c.command;
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM households"), 0);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM members"), 1);
  // The member's names and active flag are unchanged, so the gated update wrote nothing.
  EXPECT_EQ(app.text("SELECT first_name || last_name || active FROM members"), "AnnLee1");
}

TEST_F(People, CreateHouseholdTrimsTheNameAndListsByName) {
  // The name has a leading ideographic space and a tab, and both are trimmed.
  const ojson smith = app.ok("create_household", {{"name", " \u3000Smith\t "}});
  EXPECT_EQ(smith["name"], "Smith");
  // The id is a version 4 UUID in lowercase hex.
  EXPECT_TRUE(std::regex_match(smith["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  // Comparing ordered_json dumps also checks key order: id, then name, with no other keys.
  EXPECT_EQ(smith.dump(), ojson({{"id", smith["id"]}, {"name", "Smith"}}).dump());
  // A name of only spaces is accepted and stored as an empty string.
  EXPECT_EQ(app.ok("create_household", {{"name", "   "}})["name"], "");
  app.ok("create_household", {{"name", "adams"}});
  app.ok("create_household", {{"name", "Baker"}});

  std::string names;
  for (const auto& h : app.ok("list_households")) names.append("[").append(h["name"].get<std::string>()).append("]");
  // Names are sorted by byte: the empty name first, then uppercase before lowercase, so "adams"
  // comes after "Smith".
  EXPECT_EQ(names, "[][Baker][Smith][adams]");
  EXPECT_EQ(app.text("SELECT created_at || ' ' || updated_at FROM households WHERE name = 'Smith'"),
            "2026-03-01T10:00:00+00:00 2026-03-01T10:00:00+00:00");
}

TEST_F(People, CreateMemberReturnsTheNewRowAndStoresOptionalsAsGiven) {
  const std::string household = app.ok("create_household", {{"name", "Lee"}})["id"].get<std::string>();
  // Names are trimmed, including the leading no-break space. Email "" and phone " 555 " are stored
  // exactly as sent, not trimmed or turned into NULL.
  const ojson ann = app.ok("create_member", {{"first_name", "  Ann "},
                                             {"last_name", "\u00A0Lee"},
                                             {"household_id", household},
                                             {"email", ""},
                                             {"phone", " 555 "}});
  const std::string id = ann["id"].get<std::string>();
  EXPECT_EQ(ann.dump(), ojson({{"id", id},
                               {"household_id", household},
                               {"first_name", "Ann"},
                               {"last_name", "Lee"},
                               {"email", ""},
                               {"phone", " 555 "},
                               {"active", true},
                               {"giving_total_cents", 0}})
                            .dump());
  EXPECT_EQ(app.ok("list_members").dump(), ojson::array({ann}).dump());
  // The empty email is stored as an empty string, not NULL.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM members WHERE email = '' AND email IS NOT NULL"), 1);
  EXPECT_EQ(app.text("SELECT created_at || ' ' || updated_at FROM members"),
            "2026-03-01T10:00:00+00:00 2026-03-01T10:00:00+00:00");

  // Absent and null optionals both become NULL and come back as null.
  const ojson bob = app.ok("create_member", {{"first_name", "Bob"}, {"last_name", "Ray"}, {"email", nullptr}});
  EXPECT_TRUE(bob["household_id"].is_null());
  EXPECT_TRUE(bob["email"].is_null());
  EXPECT_TRUE(bob["phone"].is_null());
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM members WHERE household_id IS NULL AND email IS NULL AND phone IS NULL"),
            1);
}

TEST_F(People, UnknownHouseholdIsRefusedByTheDatabase) {
  // The unknown household is refused by the database's foreign key, and its message is passed
  // through unchanged.
  EXPECT_EQ(app.error("create_member", {{"first_name", "A"}, {"last_name", "B"}, {"household_id", "nope"}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM members"), 0);

  const std::string id = member("Ann", "Lee");
  EXPECT_EQ(
      app.error("update_member",
                {{"id", id}, {"first_name", "X"}, {"last_name", "Y"}, {"household_id", "nope"}, {"active", true}}),
      "FOREIGN KEY constraint failed");
  // The failed update leaves the name columns as they were.
  EXPECT_EQ(app.text("SELECT first_name || ' ' || last_name FROM members"), "Ann Lee");
}

TEST_F(People, UpdateMemberOverwritesEveryColumnItNames) {
  const std::string household = app.ok("create_household", {{"name", "Lee"}})["id"].get<std::string>();
  const std::string id = app.ok("create_member", {{"first_name", "Ann"},
                                                  {"last_name", "Lee"},
                                                  {"household_id", household},
                                                  {"email", "a@x"},
                                                  {"phone", "1"}})["id"]
                             .get<std::string>();
  // This gift shows that an update leaves giving_total_cents alone.
  gift(id, 1234);
  // The clock moves 1.5 s, so updated_at gets a new value with milliseconds while created_at keeps
  // the start.
  app.clock().advance(milliseconds(1500));

  // The page's edit sends names and active only: the other three are cleared.
  EXPECT_TRUE(
      app.ok("update_member", {{"id", id}, {"first_name", " Anne "}, {"last_name", "Lee-Smith "}, {"active", false}})
          .is_null());
  // household_id, email and phone were not sent, so they come back as null. The giving total is
  // still 1234.
  EXPECT_EQ(app.ok("list_members").dump(), ojson::array({ojson({{"id", id},
                                                                {"household_id", nullptr},
                                                                {"first_name", "Anne"},
                                                                {"last_name", "Lee-Smith"},
                                                                {"email", nullptr},
                                                                {"phone", nullptr},
                                                                {"active", false},
                                                                {"giving_total_cents", 1234}})})
                                               .dump());
  EXPECT_EQ(app.text("SELECT created_at || ' ' || updated_at FROM members"),
            "2026-03-01T10:00:00+00:00 2026-03-01T10:00:01.500+00:00");

  app.ok("update_member", {{"id", id},
                           {"first_name", "Anne"},
                           {"last_name", "Lee"},
                           {"household_id", household},
                           {"email", "e"},
                           {"phone", "p"},
                           {"active", true}});
  // active is stored as 1, which appears in the concatenated text after household, email and
  // phone.
  EXPECT_EQ(app.text("SELECT household_id || email || phone || active FROM members"), household + "ep1");
}

TEST_F(People, UpdateOfAnUnknownIdSucceedsAndChangesNothing) {
  member("Ann", "Lee");
  // An unknown id still gets a null reply, and no row or timestamp changes.
  EXPECT_TRUE(app.ok("update_member", {{"id", "nobody"}, {"first_name", "X"}, {"last_name", "Y"}, {"active", false}})
                  .is_null());
  EXPECT_EQ(app.text("SELECT first_name || last_name || active || updated_at FROM members"),
            "AnnLee12026-03-01T10:00:00+00:00");
}

TEST_F(People, UpdateMemberNeedsActive) {
  // active is required, and the integer 1 is not accepted as a boolean.
  EXPECT_EQ(app.error("update_member", {{"id", "m"}, {"first_name", "X"}, {"last_name", "Y"}}),
            "invalid args `active` for command `update_member`: command update_member missing required key active");
  EXPECT_EQ(app.error("update_member", {{"id", "m"}, {"first_name", "X"}, {"last_name", "Y"}, {"active", 1}}),
            "invalid args `active` for command `update_member`: invalid type: integer `1`, expected a boolean");
}

TEST_F(People, MembersSortByLastThenFirstNameInByteOrder) {
  member("Zoe", "adams");
  member("Bea", "Young");
  member("Al", "Young");
  // The UTF-8 lead byte of É is above every ASCII byte, so this name sorts last.
  member("Cy", "\u00C9mile");  // non-ASCII sorts after every ASCII letter
  member("Di", "Zed");
  std::string order;
  for (const auto& m : app.ok("list_members")) {
    order += m["first_name"].get<std::string>() + " " + m["last_name"].get<std::string>() + ";";
  }
  // Last names come first (Young < Zed < adams < Émile), and ties are broken by first name: Al
  // before Bea.
  EXPECT_EQ(order, "Al Young;Bea Young;Di Zed;Zoe adams;Cy \u00C9mile;");
}

TEST_F(People, GivingTotalCountsPostedGiftsOnly) {
  const std::string ann = member("Ann", "Lee");
  const std::string bob = member("Bob", "Ray");
  gift(ann, 1000);
  gift(ann, 250);
  // The voided 9000 leaves Ann's total at 1000 + 250 = 1250.
  app.ok("void_contribution", {{"id", gift(ann, 9000)}, {"reason", "duplicate"}});
  app.ok("void_contribution", {{"id", gift(bob, 500)}, {"reason", "duplicate"}});

  const ojson members = app.ok("list_members");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0]["id"], ann);
  EXPECT_EQ(members[0]["giving_total_cents"], 1250);
  EXPECT_EQ(members[1]["id"], bob);
  // Bob is still listed, with a total of 0.
  EXPECT_EQ(members[1]["giving_total_cents"], 0);  // every gift voided
}

}  // namespace
}  // namespace awf::testing
