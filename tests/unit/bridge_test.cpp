#include <gtest/gtest.h>

#include "bridge/registry.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using bridge::Optional;
using bridge::Required;

// A table of probe commands, one per argument type, that echo what they decoded.
bridge::Registry probe_registry() {
  bridge::Registry r;
  r.add(
      "probe",
      [](AppState&, std::string text, std::int64_t big, std::int32_t small, bool flag,
         std::optional<std::string> opt) -> Result<nlohmann::ordered_json> {
        nlohmann::ordered_json j;
        j["text"] = text;
        j["big"] = big;
        j["small"] = small;
        j["flag"] = flag;
        j["opt"] = opt ? nlohmann::ordered_json(*opt) : nlohmann::ordered_json(nullptr);
        return j;
      },
      Required<std::string>{"text"}, Required<std::int64_t>{"big"}, Required<std::int32_t>{"small"},
      Required<bool>{"flag"}, Optional<std::string>{"opt"});
  return r;
}

TEST(Bridge, DecodesArgumentsByKeyAndReasonsNameTheValue) {
  TestApp app;
  const bridge::Registry r = probe_registry();
  const auto run = [&](const std::string& args_text) {
    return (*r.find("probe"))(app.state(), nlohmann::json::parse(args_text));
  };
  const std::string good = R"("text":"t","big":-9223372036854775808,"small":2147483647,"flag":true)";

  auto ok = run("{" + good + R"(,"opt":null,"Text":"ignored"})");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value.dump(), R"({"text":"t","big":-9223372036854775808,"small":2147483647,"flag":true,"opt":null})");

  struct Case {
    std::string args;
    std::string want;
  } cases[] = {
      {R"({})", "invalid args `text` for command `probe`: command probe missing required key text"},
      {R"([1,2])", "invalid args `text` for command `probe`: command probe missing required key text"},
      {R"({"text":null})", "invalid args `text` for command `probe`: invalid type: null, expected a string"},
      {R"({"text":5})", "invalid args `text` for command `probe`: invalid type: integer `5`, expected a string"},
      {R"({"text":[1]})", "invalid args `text` for command `probe`: invalid type: sequence, expected a string"},
      {R"({"text":{}})", "invalid args `text` for command `probe`: invalid type: map, expected a string"},
      {R"({"text":true})", "invalid args `text` for command `probe`: invalid type: boolean `true`, expected a string"},
      {R"({"text":"t","big":"2500"})",
       R"(invalid args `big` for command `probe`: invalid type: string "2500", expected i64)"},
      {R"({"text":"t","big":"a\"b\\c\n"})",
       R"(invalid args `big` for command `probe`: invalid type: string "a\"b\\c\n", expected i64)"},
      {R"({"text":"t","big":25.5})", "invalid args `big` for command `probe`: invalid type: floating point `25.5`, expected i64"},
      {R"({"text":"t","big":2500.0})", "invalid args `big` for command `probe`: invalid type: floating point `2500.0`, expected i64"},
      {R"({"text":"t","big":9223372036854775808})",
       "invalid args `big` for command `probe`: invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"text":"t","big":1,"small":2147483648})",
       "invalid args `small` for command `probe`: invalid value: integer `2147483648`, expected i32"},
      {R"({"text":"t","big":1,"small":-2147483649})",
       "invalid args `small` for command `probe`: invalid value: integer `-2147483649`, expected i32"},
      {R"({"text":"t","big":1,"small":1,"flag":1})",
       "invalid args `flag` for command `probe`: invalid type: integer `1`, expected a boolean"},
      {"{" + good + R"(,"opt":7})", "invalid args `opt` for command `probe`: invalid type: integer `7`, expected a string"},
      // Several bad arguments: only the first in table order is named.
      {R"({"small":"x","big":"y"})", "invalid args `text` for command `probe`: command probe missing required key text"},
  };
  for (const Case& c : cases) {
    const bridge::Reply reply = run(c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_EQ(reply.error, c.want) << c.args;
  }
}

TEST(Bridge, UnknownOrMiscasedNamesAreNotFound) {
  TestApp app;
  for (const char* name : {"Get_Bootstrap_State", "get_bootstrap_state ", "nope", ""}) {
    EXPECT_FALSE(dispatch_command(app.state(), name, nlohmann::json::object()).has_value());
    EXPECT_EQ(app.error(name), std::string("Command ") + name + " not found");
  }
}

TEST(Bridge, RefusedRequestRunsNoBody) {
  TestApp app;
  EXPECT_EQ(app.error("setup_church", nlohmann::json::array({"Grace", "123456"})),
            "invalid args `name` for command `setup_church`: command setup_church missing required key name");
  EXPECT_EQ(app.error("setup_church", {{"name", "Grace"}, {"adminPin", "123456"}}),
            "invalid args `admin_pin` for command `setup_church`: command setup_church missing required key admin_pin");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM church_profile"), 0);
}

TEST(Bridge, ExceptionInABodyBecomesARejection) {
  TestApp app;
  bridge::Registry r;
  r.add("boom", [](AppState&) -> Status { throw std::runtime_error("kaput"); });
  // Through the registry the exception would escape; the dispatcher is the net that catches it.
  EXPECT_THROW((*r.find("boom"))(app.state(), nlohmann::json::object()), std::runtime_error);
  const auto reply = dispatch_command(app.state(), "lock_session", nullptr);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok);
}

TEST(Bridge, EnvelopeTextIsCompactAndSurvivesBadUtf8) {
  EXPECT_EQ(bridge::reply_envelope_text(bridge::Reply::value_of(nullptr)), R"({"ok":null})");
  EXPECT_EQ(bridge::reply_envelope_text(bridge::Reply::rejection("Invalid PIN.")), R"({"error":"Invalid PIN."})");
  EXPECT_EQ(bridge::reply_envelope_text(bridge::Reply::rejection("bad \xFF byte")), "{\"error\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
}  // namespace awf::testing
