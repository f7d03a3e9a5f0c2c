// A list of records written straight into its reply against nlohmann's dump of the same list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "bridge/reply.hpp"
#include "commands/members.hpp"
#include "common/answers.hpp"
#include "db/connection.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

// The reply as the list's to_json and nlohmann's compact dump make it.
std::string dumped_members_reply(TestApp& app) {
  // Calls list_members directly and serialises its records through to_json and the envelope to get
  // the reference bytes.
  auto members = commands::list_members(app.state());
  EXPECT_TRUE(members.ok()) << members.error();
  return bridge::reply_envelope_text(bridge::Reply::value_of(nlohmann::ordered_json(*members)));
}

// The same list through the full request path, which can write records straight into the reply.
std::string list_members_reply(TestApp& app) {
  return answer_request_text(app.state(), R"({"command":"list_members","args":{}})");
}

TEST(ReplyRecords, MemberListIsTheDumpsBytes) {
  std::string controls;
  // Every control byte from 0x01 to 0x1F, plus DEL added below, all of which need escaping in
  // JSON.
  for (int b = 1; b < 0x20; ++b) controls += static_cast<char>(b);
  const std::string names[] = {
      "plain",
      "say \"hi\" \\ bye\\",
      controls + "\x7f",
      std::string("nul\0inside", 10),
      "\xc3\x89glise \xe6\x97\xa5 \xf0\x9f\x98\x80 \xe2\x80\x8f rtl \xe2\x80\xae \xe2\x80\xa8",
      std::string(70000, 'x') + "\"",
  };
  TestApp app;
  app.setup_and_unlock();
  EXPECT_EQ(list_members_reply(app), R"({"ok":[]})");
  // Foreign keys are off so this gift can reference m1 before it exists; its amount is the largest
  // int64 value.
  app.exec(
      "PRAGMA foreign_keys = OFF; INSERT INTO contributions VALUES ('c1', 'm1', 'fund_tithe', NULL, "
      "9223372036854775807, 'd', 'CASH', NULL, 'POSTED', NULL, NULL, 'c', 'u')");
  int n = 0;
  for (const std::string& name : names) {
    ++n;
    const std::string number = std::to_string(n);
    std::string id = "m";
    id += number;
    std::string last_name = name;
    last_name += number;
    // The parity of n and n % 3 decide which optional columns are NULL and the final integer, so
    // both null and present values get serialised.
    const auto put = db::execute(app.raw_db(), "INSERT INTO members VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'c', 'u')", id,
                                 n % 2 ? std::optional<std::string>{} : name, name, last_name,
                                 n % 3 ? std::optional<std::string>(name) : std::nullopt, std::optional<std::string>{},
                                 static_cast<std::int64_t>(n % 2));
    ASSERT_TRUE(put.ok()) << put.error();
  }
  const std::string dumped = dumped_members_reply(app);
  EXPECT_TRUE(list_members_reply(app) == dumped) << dumped.substr(0, 300);
  // Holding Reply::Written shows that the direct writing path produced the matching bytes.
  EXPECT_TRUE(std::holds_alternative<awf::bridge::Reply::Written>(app.call("list_members").answer()));

  // Bytes that are not UTF-8 take the dump, which replaces them.
  app.exec("INSERT INTO members VALUES ('m0', NULL, CAST(x'41ff42' AS TEXT), 'Zed', NULL, NULL, 1, 'c', 'u')");
  const std::string replaced = dumped_members_reply(app);
  EXPECT_NE(replaced.find("A\xef\xbf\xbd"
                          "B"),
            std::string::npos);
  EXPECT_TRUE(list_members_reply(app) == replaced);
  // With such bytes the answer is not Written; it falls back to the dump, whose bytes still match.
  EXPECT_FALSE(std::holds_alternative<awf::bridge::Reply::Written>(app.call("list_members").answer()));
}

}  // namespace
}  // namespace awf::testing
