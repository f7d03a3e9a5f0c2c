/*
 * Tests the command bridge. A local table of probe commands drives dispatch_command, so that
 * decoding arguments by key, the exact rejection texts for wrong types and out-of-range integers,
 * streaming a string result through a sink, and turning a thrown exception into a rejection can
 * each be checked against known input. The real command table is then compared with a fixed list
 * of names, and with every name the page script passes to invoke. Last, the reply envelope text is
 * checked for compact output and for surviving bad UTF-8. TestApp supplies the application state
 * each test dispatches against.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "bridge/command_table.hpp"
#include "common/answers.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using bridge::Optional;
using bridge::Required;

// A probe command, one argument per type, that echoes what it decoded.
Result<nlohmann::ordered_json> probe(AppState&, std::string text, std::int64_t big, std::int32_t small, bool flag,
                                     std::optional<std::string> opt) {
  // Builds the echo with ordered_json in argument order, so the dumped text can be compared with
  // one fixed string.
  nlohmann::ordered_json j;
  j["text"] = text;
  j["big"] = big;
  j["small"] = small;
  j["flag"] = flag;
  // An absent or null opt both arrive as an empty optional and are echoed as JSON null.
  j["opt"] = opt ? nlohmann::ordered_json(*opt) : nlohmann::ordered_json(nullptr);
  return j;
}

// Two bodies that throw: one a std::exception, whose what() text the rejection is expected to
// carry, and one a plain int, for which only the command name is expected.
Status throws_exception(AppState&) { throw std::runtime_error("kaput"); }
Status throws_other(AppState&) { throw 42; }

// A write left half-done inside a transaction that no Transaction object owns, as when memory
// runs out in the middle of an import.
Status throws_mid_write(AppState& state) {
  // Takes the database lock and begins a transaction by raw SQL, then throws with the insert still
  // pending. The test can then check that the dispatcher rolls the write back and leaves the
  // connection usable.
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY(db->execute_batch("BEGIN; INSERT INTO households VALUES ('h1', 'Half', 'c', 'u')"));
  throw std::bad_alloc();
}

// A string result written into the bridge's sink, in two pieces, after its argument is decoded.
Status streams(AppState&, awf::json::StringSink& sink, const std::string& text) {
  // Returns before touching the sink, so a refusal leaves the sink empty and the reply is a plain
  // rejection rather than a streamed one.
  if (text == "refuse") return fail("Refused before writing.");
  sink.write(text);
  sink.write("!");
  return {};
}

// Each entry pairs a name with a run_command instantiation. Its Required and Optional parameters
// give the argument key and C++ type for each body parameter after AppState (and after the sink,
// for streams). Their order is the order keys are checked in, so the first failing one names the
// rejection.
constexpr bridge::Command kProbeTable[] = {
    {"probe",
     bridge::run_command<&probe, Required<std::string, "text">, Required<std::int64_t, "big">,
                         Required<std::int32_t, "small">, Required<bool, "flag">, Optional<std::string, "opt">>},
    {"streams", bridge::run_command<&streams, Required<std::string, "text">>},
    {"boom", bridge::run_command<&throws_exception>},
    {"odd", bridge::run_command<&throws_other>},
    {"mid_write", bridge::run_command<&throws_mid_write>},
};

// Checks that a well-formed object decodes with the 64-bit and 32-bit extremes, that extra keys
// are ignored, and that each wrong shape gets a rejection naming the key, the command and the
// offending value.
TEST(Bridge, DecodesArgumentsByKeyAndReasonsNameTheValue) {
  TestApp app;
  const auto run = [&](const std::string& args_text) {
    // The optional reply is dereferenced directly because probe is in kProbeTable, so dispatch
    // finds it.
    return *dispatch_command(app.state(), "probe", nlohmann::json::parse(args_text), kProbeTable);
  };
  // Holds the extremes each type accepts, INT64_MIN for big and INT32_MAX for small, so the cases
  // one past either bound must fail.
  const std::string good = R"("text":"t","big":-9223372036854775808,"small":2147483647,"flag":true)";

  // Keys match case-sensitively, so Text is a different key and is ignored rather than overriding
  // text.
  auto ok = run("{" + good + R"(,"opt":null,"Text":"ignored"})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(bridge::reply_value(ok).dump(),
            R"({"text":"t","big":-9223372036854775808,"small":2147483647,"flag":true,"opt":null})");

  // An array has no keys, so it reads as a missing text, the first required key. Numbers must be
  // written as integers: a digit string, a fraction or even 2500.0 is a type error. A value past
  // the range, such as 2^63 for i64 or anything outside i32, is a value error that quotes the
  // integer.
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
      {R"({"text":"t","big":25.5})",
       "invalid args `big` for command `probe`: invalid type: floating point `25.5`, expected i64"},
      {R"({"text":"t","big":2500.0})",
       "invalid args `big` for command `probe`: invalid type: floating point `2500.0`, expected i64"},
      {R"({"text":"t","big":9223372036854775808})",
       "invalid args `big` for command `probe`: invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"text":"t","big":1,"small":2147483648})",
       "invalid args `small` for command `probe`: invalid value: integer `2147483648`, expected i32"},
      {R"({"text":"t","big":1,"small":-2147483649})",
       "invalid args `small` for command `probe`: invalid value: integer `-2147483649`, expected i32"},
      {R"({"text":"t","big":1,"small":1,"flag":1})",
       "invalid args `flag` for command `probe`: invalid type: integer `1`, expected a boolean"},
      {"{" + good + R"(,"opt":7})",
       "invalid args `opt` for command `probe`: invalid type: integer `7`, expected a string"},
      // Several bad arguments: only the first in table order is named.
      {R"({"small":"x","big":"y"})",
       "invalid args `text` for command `probe`: command probe missing required key text"},
  };
  // The args text is streamed into each failure message, so a failing case shows which input it
  // was.
  for (const Case& c : cases) {
    const bridge::Reply reply = run(c.args);
    EXPECT_FALSE(reply.ok()) << c.args;
    EXPECT_EQ(reply.error(), c.want) << c.args;
  }
}

// For each case the sink must hold exactly what the body wrote, and the reply must be Streamed
// only when the body succeeded. Finishing the reply must then give either the ok envelope around
// the streamed text or the same text reply_envelope_text makes for the rejection.
TEST(Bridge, AStringResultGoesThroughTheSinkAndTheBridgeEndsIt) {
  TestApp app;
  struct Case {
    nlohmann::json args;
    const char* written;  // what the sink was given
    bool streamed;
    const char* error;
  } cases[] = {
      {{{"text", "two pieces"}}, "two pieces!", true, ""},
      {{{"text", ""}}, "!", true, ""},
      {{{"text", "refuse"}}, "", false, "Refused before writing."},
      {{{"text", 5}},
       "",
       false,
       "invalid args `text` for command `streams`: invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    // A fresh sink for each case, so text from an earlier case cannot carry into the next
    // comparison.
    testing_sinks::PassedOn sink(awf::json::StringForm::Escaped);
    const std::optional<bridge::Reply> reply = dispatch_command(app.state(), "streams", c.args, sink, kProbeTable);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(sink.text, c.written) << c.args;
    EXPECT_EQ(std::holds_alternative<bridge::Reply::Streamed>(reply->answer()), c.streamed) << c.args;
    EXPECT_EQ(reply->error(), c.error) << c.args;
    // What the sink is given to end the reply.
    bridge::EnvelopeText envelope;
    // Only a streamed reply has body text to place in the envelope; for a rejection the envelope
    // starts empty and finish_reply alone must produce it.
    if (c.streamed) envelope.write(sink.text);
    bridge::finish_reply(bridge::Reply(*reply), envelope);
    EXPECT_EQ(envelope.take(), c.streamed ? "{\"ok\":\"" + sink.text + "\"}"
                                          : bridge::reply_envelope_text(bridge::Reply::rejection(c.error)));
  }
}

// Names must match exactly: a case change, a trailing space, an unknown name and the empty name
// all find nothing. The error text quotes the name as given.
TEST(Bridge, UnknownOrMiscasedNamesAreNotFound) {
  TestApp app;
  for (const char* name : {"Get_Bootstrap_State", "get_bootstrap_state ", "nope", ""}) {
    // With the default table, a missing name gives an empty optional, not a rejection reply.
    EXPECT_FALSE(dispatch_command(app.state(), name, nlohmann::json::object()).has_value());
    EXPECT_EQ(app.error(name), std::string("Command ") + name + " not found");
  }
}

// setup_church is refused when its args are an array or use adminPin instead of admin_pin. A
// church_profile count of zero shows the body never ran for either request.
TEST(Bridge, RefusedRequestRunsNoBody) {
  TestApp app;
  EXPECT_EQ(app.error("setup_church", nlohmann::json::array({"Grace", "123456"})),
            "invalid args `name` for command `setup_church`: command setup_church missing required key name");
  EXPECT_EQ(app.error("setup_church", {{"name", "Grace"}, {"adminPin", "123456"}}),
            "invalid args `admin_pin` for command `setup_church`: command setup_church missing required key admin_pin");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM church_profile"), 0);
}

// A std::exception's message follows a colon after the command name; a thrown int gives only the
// command name and a full stop.
TEST(Bridge, ExceptionInABodyBecomesARejection) {
  TestApp app;
  const auto boom = dispatch_command(app.state(), "boom", nlohmann::json::object(), kProbeTable);
  ASSERT_TRUE(boom.has_value());
  EXPECT_FALSE(boom->ok());
  EXPECT_EQ(boom->error(), "Unexpected error in command boom: kaput");
  const auto odd = dispatch_command(app.state(), "odd", nlohmann::json::object(), kProbeTable);
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->error(), "Unexpected error in command odd.");
}

// After the thrown bad_alloc, the half-done insert must be gone and a later write must succeed.
// That needs the open transaction rolled back and the database lock released by the dispatcher.
TEST(Bridge, ExceptionWhileTheDatabaseIsHeldRollsBackAndLeavesItUsable) {
  TestApp app;
  app.setup_and_unlock();
  const auto thrown = dispatch_command(app.state(), "mid_write", nlohmann::json::object(), kProbeTable);
  ASSERT_TRUE(thrown.has_value());
  EXPECT_EQ(thrown->error(), "Unexpected error in command mid_write: std::bad_alloc");
  EXPECT_EQ(app.ok("list_households"), nlohmann::ordered_json::array());
  app.ok("create_household", {{"name", "Smith"}});
  EXPECT_EQ(app.text("SELECT group_concat(name) FROM households"), "Smith");
}

// The page's API, in its order: the table holds exactly these, and the page invokes no other.
TEST(Bridge, TableHoldsExactlyThePageApi) {
  // The expected names in table order; EXPECT_EQ on the two vectors checks both which commands
  // command_table() holds and their order.
  const std::vector<std::string> api = {"get_bootstrap_state",
                                        "setup_church",
                                        "unlock_session",
                                        "lock_session",
                                        "list_households",
                                        "create_household",
                                        "list_members",
                                        "create_member",
                                        "update_member",
                                        "list_funds",
                                        "list_contributions",
                                        "record_contribution",
                                        "correct_contribution",
                                        "void_contribution",
                                        "list_contribution_audit",
                                        "create_pledge",
                                        "pledge_balances",
                                        "financial_summary",
                                        "member_statement",
                                        "export_backup",
                                        "import_backup",
                                        "export_backup_encrypted",
                                        "import_backup_encrypted",
                                        "preview_online_import",
                                        "import_online_backup"};
  std::vector<std::string> table;
  for (const bridge::Command& command : bridge::command_table()) table.emplace_back(command.name);
  EXPECT_EQ(table, api);

  // Reads the whole page script found under AWF_UI_DIR; if it cannot be opened the test fails,
  // instead of passing with no names found.
  std::ifstream page(AWF_UI_DIR "/assets/app.js");
  ASSERT_TRUE(page) << "cannot read the page script";
  std::stringstream text;
  text << page.rdbuf();
  const std::string script = text.str();
  // Captures the name in invoke(" followed by lowercase letters and underscores and a closing
  // quote; only calls written in that form are counted.
  const std::regex invoked(R"re(invoke\("([a-z_]+)")re");
  std::set<std::string> page_names;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), invoked); it != std::sregex_iterator(); ++it) {
    page_names.insert((*it)[1]);
  }
  // Compared as sets, so the page may call a command many times and in any order, but it must use
  // every API name and no other.
  EXPECT_EQ(page_names, std::set<std::string>(api.begin(), api.end()));
}

// Envelopes carry no spaces. The lone 0xFF byte in a rejection comes out as the three-byte UTF-8
// replacement character instead of making the text fail.
TEST(Bridge, EnvelopeTextIsCompactAndSurvivesBadUtf8) {
  EXPECT_EQ(bridge::reply_envelope_text(bridge::Reply::value_of(nullptr)), R"({"ok":null})");
  EXPECT_EQ(bridge::reply_envelope_text(bridge::Reply::rejection("Invalid PIN.")), R"({"error":"Invalid PIN."})");
  EXPECT_EQ(bridge::reply_envelope_text(bridge::Reply::rejection("bad \xFF byte")),
            "{\"error\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
}  // namespace awf::testing
