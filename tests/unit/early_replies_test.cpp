#include "bridge/early_replies.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge/dispatch.hpp"
#include "common/answers.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

constexpr const char* kMembers = R"SQL(
INSERT INTO members (id, first_name, last_name, created_at, updated_at) VALUES ('m1', 'Ann', 'Lee', 't', 't');
INSERT INTO contributions (id, member_id, fund_id, amount_cents, gift_date, created_at, updated_at)
  VALUES ('c1', 'm1', 'fund_tithe', 2500, '2026-02-01', 't', 't');
)SQL";
constexpr const char* kListMembers = R"({"command":"list_members","args":{}})";

std::string answer(TestApp& app, const char* request) { return answer_request_text(app.state(), request); }

// The answer read early is handed out once, as the command would answer it then.
TEST(EarlyReplies, AnswerOnceWhatTheCommandWouldAnswer) {
  TestApp app;
  app.setup_and_unlock();
  app.exec(kMembers);
  const std::string members = answer(app, kListMembers);
  ASSERT_NE(members.find("\"giving_total_cents\":2500"), std::string::npos) << members;

  bridge::EarlyReplies early(app.state(), {"list_members", "pledge_balances"});
  EXPECT_EQ(early.take("list_members"), members);
  EXPECT_EQ(early.take("list_members"), std::nullopt);  // the next request reads again
  EXPECT_EQ(early.take("list_funds"), std::nullopt);    // not read early
  EXPECT_EQ(answer_request_text(app.state(), R"({"command":"pledge_balances","args":{}})", {}, early),
            answer(app, R"({"command":"pledge_balances","args":{}})"));
  // A request that is not one is refused as ever, read early or not.
  EXPECT_EQ(answer_request_text(app.state(), "[]", {}, early), answer(app, "[]"));
}

// Any change to the database after the early reading, through the program or another
// connection, makes the request read again and see it.
TEST(EarlyReplies, ChangesAfterTheReadingAreNeverHidden) {
  const std::function<void(TestApp&)> changes[] = {
      [](TestApp& app) {
        app.ok("create_member", {{"first_name", "Bo"}, {"last_name", "Ray"}});
      },
      [](TestApp& app) {
        app.ok("record_contribution", {{"member_id", "m1"},
                                       {"fund_id", "fund_tithe"},
                                       {"amount_cents", 100},
                                       {"gift_date", "2026-02-02"},
                                       {"method", "CASH"}});
      },
      [](TestApp& app) { app.exec("UPDATE members SET first_name = 'Anne' WHERE id = 'm1'"); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    // The change after the early reading has ended, or while it may still run.
    for (const bool after_reading : {true, false}) {
      SCOPED_TRACE(std::to_string(i) + (after_reading ? " after the reading" : " during the reading"));
      TestApp app;
      app.setup_and_unlock();
      app.exec(kMembers);
      const std::string before = answer(app, kListMembers);
      bridge::EarlyReplies early(app.state(), {"list_members", "pledge_balances"});
      if (after_reading) (void)early.take("pledge_balances");  // read after the member list
      changes[i](app);
      const std::string after = answer(app, kListMembers);
      ASSERT_NE(after, before);
      EXPECT_EQ(answer_request_text(app.state(), kListMembers, {}, early), after);
    }
  }
}

}  // namespace
}  // namespace awf::testing
