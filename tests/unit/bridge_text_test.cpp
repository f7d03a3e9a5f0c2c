/*
 * Tests bridge::read_request_text against a reference, a full nlohmann parse that extracts command
 * and args. A mismatch in acceptance, command or args fails the case. Short requests cover
 * whitespace, escapes, repeated keys, a byte order mark and many malformed forms. Long requests
 * over 70000 bytes exercise decoding a large string argument in text the reader owns, including
 * faults placed right after a long run of plain bytes. Further tests check that minus zero decodes
 * as floating point on both reading paths, and that reply envelope text escapes strings exactly as
 * a compact dump with replacement does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/reply.hpp"
#include "bridge/request_text.hpp"
#include "common/answers.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

// What a general parse of the whole request makes of it: the reference the direct reading
// must match in every case.
std::optional<bridge::Request> parsed_generally(const std::string& text) {
  // The non-throwing parse marks malformed input as discarded, so invalid JSON and a non-object
  // top level both give nullopt.
  const nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return std::nullopt;
  const auto command = request.find("command");
  // A missing or non-string command refuses the request.
  if (command == request.end() || !command->is_string()) return std::nullopt;
  const auto args = request.find("args");
  // A missing args becomes a null json value, not an empty object, and the reader under test must
  // give the same.
  return bridge::Request{command->get<std::string>(), args == request.end() ? nlohmann::json() : *args};
}

TEST(RequestText, ReadsWhatTheGeneralParserReadsAndRefusesWhatItRefuses) {
  // 2000 nested arrays inside an ignored key, so depth in a value the reader only skips must still
  // give the general parser's answer.
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  const std::vector<std::string> cases = {
      R"({"command":"list_members","args":{}})",
      R"({"command":"list_members"})",
      R"({"args":{"a":1},"command":"x"})",
      " \t\r\n{ \"command\" : \"x\" , \"args\" : { \"a\" : \"b\" , \"c\" : 2 } } \n",
      R"({"command":"x","args":{"text":"q\"b\\s\/\b\f\n\r\t\u0000\u00e9\ud83d\ude00 é"}})",
      R"({"command":"x","args":{"n":-0,"f":1.5e3,"big":18446744073709551615,"neg":-9223372036854775808}})",
      R"({"command":"x","args":{"t":true,"f":false,"z":null,"l":[1,{"d":[]}],"o":{"k":"v"}}})",
      R"({"command":"x","args":{"k":"one","k":2}})",  // the last of a repeated key counts
      R"({"command":"a","command":"b"})",
      R"({"command":"x","args":{"k":1},"args":"later"})",
      R"({"command":"x","args":[1,2]})",
      R"({"command":"x","args":"text"})",
      R"({"command":"x","args":null,"other":{"deep":)" + deep + "}}",
      R"({"comm\u0061nd":"x","\u0061rgs":{"\u006b":"v"}})",
      "\xEF\xBB\xBF{\"command\":\"x\"}",  // a byte order mark
      // Refused by both.
      "",
      "[]",
      R"("command")",
      "{}",
      R"({"command":5})",
      R"({"command":null})",
      R"({"command":"x",})",
      R"({"command":"x"} x)",
      R"({"command":"x"}})",
      R"({"command":"x","args":{"a":01}})",
      R"({"command":"x","args":{"a":1.}})",
      R"({"command":"x","args":{"a":"\ud800"}})",
      R"({"command":"x","args":{"a":"\udc00x"}})",
      R"({"command":"x","args":{"a":"\x"}})",
      "{\"command\":\"x\",\"args\":{\"a\":\"\xFF\"}}",
      "{\"command\":\"x\",\"args\":{\"\xC0\xAF\":1}}",
      "{\"command\":\"x\",\"args\":{\"a\":\"\xED\xA0\x80\"}}",
      "{\"command\":\"x\",\"args\":{\"a\":\"tab\tin\"}}",
      "{\"command\":\"x\",\"args\":{\"a\":\"x\"",
      R"({"command":"x","args":{"a":tru}})",
      R"({"command":"x","args":{"a" 1}})",
      R"({"command":"x","args":{,}})",
      R"({"command":"x","args":{"a":[1,]}})",
      "{\"command\":\"x\",\"args\":{\"a\":\"\xF4\x90\x80\x80\"}}",
      std::string("{\"command\":\"x\"}\0", 16),
  };
  // Presence must agree before the fields are compared; ASSERT stops the test there, since got
  // cannot be dereferenced when it is empty.
  for (const std::string& text : cases) {
    const std::optional<bridge::Request> want = parsed_generally(text);
    const std::optional<bridge::Request> got = bridge::read_request_text(text);
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (!want) continue;
    EXPECT_EQ(got->command, want->command) << text;
    EXPECT_EQ(got->args, want->args) << text;
  }
}

// A text the reader owns has its long string argument decoded where it stands; whatever follows
// that literal, the answer is still the general parser's.
TEST(RequestText, OwnedTextDecodedInPlaceReadsAsTheGeneralParser) {
  std::string inside;
  while (inside.size() < 70000) inside += R"(line \"q\" \\ \/ \n\t\u00e9 \ud83d\ude00 é )";
  const std::string longer = "\"" + inside + "\"";
  // Plain bytes and one-letter escapes only, so that what each case below puts after it ends a long run.
  std::string plain;
  while (plain.size() < 70000) plain += R"(line \"q\" \\ \/ \b\f\n\r\t é 12345678 )";
  // The accepted forms put the long literal before further members, next to a repeated key, under
  // an args that a later args replaces, or under an ignored key. The refused forms end it with
  // trailing text, a trailing comma, a lone surrogate escape, a bad byte, no closing quote, an
  // unknown escape, or faults and cut-off escapes right after a long plain run.
  const std::string cases[] = {
      R"({"command":"x","args":{"backup_json":)" + longer + R"(,"replace":true}})",
      R"({"command":"x","args":{"password":"pw","backup_json":)" + longer + "}}",
      R"({"args":{"backup_json":)" + longer + R"(},"command":"x"})",
      R"({"command":"x","args":{"a":)" + longer + R"(,"b":)" + longer + "}}",
      R"({"command":"x","args":{"a":)" + longer + R"(,"a":"later"}})",
      R"({"command":"x","args":{"a":)" + longer + R"(},"args":{"k":1}})",
      R"({"command":"x","args":{"a":)" + longer + R"(},"args":"text"})",
      R"({"command":"x","other":)" + longer + R"(,"args":{}})",
      "\xEF\xBB\xBF{\"command\":\"x\",\"args\":{\"a\":" + longer + "}}",
      "{\"command\":\"x\",\"args\":{\"a\":\"" + plain + "\xF0\x9F\x98\x80\xC3\xA9 eight+five bytes\"}}",
      R"({"command":"x","args":{"a":")" + plain + R"(\u00e9\ud83d\ude00)" + plain + R"("},"command":"y"})",
      R"({"command":"x","args":{"a":")" + plain + R"(\u0000\uD83D\uDE00\u007f)" + plain + R"("}})",
      // Refused by both.
      R"({"command":"x","args":{"a":)" + longer + "}} x",
      R"({"command":"x","args":{"a":)" + longer + R"(,}})",
      R"({"command":5,"args":{"a":)" + longer + "}}",
      R"({"command":"x","args":{"a":")" + inside + R"(\ud800"}})",
      "{\"command\":\"x\",\"args\":{\"a\":\"" + inside + "\xFF\"}}",
      R"({"command":"x","args":{"a":")" + inside,
      R"({"command":"x","args":{"a":")" + inside + R"(\x"}})",
      // Faults a long run of plain bytes leads up to.
      "{\"command\":\"x\",\"args\":{\"a\":\"" + plain + "12345678\t\"}}",
      "{\"command\":\"x\",\"args\":{\"a\":\"" + plain + "12345678\xC0\x80\"}}",
      "{\"command\":\"x\",\"args\":{\"a\":\"" + plain + "12345678\xED\xA0\x80\"}}",
      "{\"command\":\"x\",\"args\":{\"a\":\"" + plain + "12345678\xE2\x82\"}}",
      "{\"command\":\"x\",\"args\":{\"a\":\"" + plain + "12345678\\",
      "{\"command\":\"x\",\"args\":{\"a\":\"" + plain + "\xF0\x9F\x98",
      // Escapes a long run leads up to that only the general decoding judges.
      R"({"command":"x","args":{"a":")" + plain + R"(\ud83dx"}})",
      R"({"command":"x","args":{"a":")" + plain + R"(\ud83d\u0041"}})",
      R"({"command":"x","args":{"a":")" + plain + R"(\udc00"}})",
      R"({"command":"x","args":{"a":")" + plain + R"(\u00g0"}})",
      R"({"command":"x","args":{"a":")" + plain + R"(\u12)",
      R"({"command":"x","args":{"a":")" + plain + R"(\ud83d\ude)",
  };
  for (const std::string& text : cases) {
    const std::optional<bridge::Request> want = parsed_generally(text);
    // Passing a temporary copy gives the reader ownership of the text, which is the case where the
    // argument is decoded in place, unlike the const reference passed in the first test.
    const std::optional<bridge::Request> got = bridge::read_request_text(std::string(text));
    // Shows only the first 60 and last 30 bytes in a failure message, since every case is over
    // 70000 bytes long.
    const std::string shown = text.substr(0, 60) + " ... " + text.substr(text.size() - 30);
    ASSERT_EQ(got.has_value(), want.has_value()) << shown;
    if (!want) continue;
    EXPECT_EQ(got->command, want->command) << shown;
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print the whole long
    // argument.
    EXPECT_TRUE(got->args == want->args) << shown;
  }
}

// A minus zero is a floating-point number, as a fraction or an exponent is, whichever reader
// takes the request (a byte order mark sends it to the general parser); a plain 0 is an integer.
TEST(RequestText, MinusZeroArgumentIsFloatingPoint) {
  // Four commands get -0 where they expect an i64, an i32, a string or a boolean, and each
  // rejection quotes the value as -0.0. A limit of plain 0 is accepted and lists nothing.
  TestApp app;
  struct Case {
    std::string request;
    std::string reply;
  } cases[] = {
      {R"({"command":"list_contributions","args":{"limit":-0}})",
       R"({"error":"invalid args `limit` for command `list_contributions`: invalid type: floating point `-0.0`, expected i64"})"},
      {R"({"command":"member_statement","args":{"member_id":"m","year":-0}})",
       R"({"error":"invalid args `year` for command `member_statement`: invalid type: floating point `-0.0`, expected i32"})"},
      {R"({"command":"create_household","args":{"name":-0}})",
       R"({"error":"invalid args `name` for command `create_household`: invalid type: floating point `-0.0`, expected a string"})"},
      {R"({"command":"import_backup","args":{"backup_json":"{}","replace":-0}})",
       R"({"error":"invalid args `replace` for command `import_backup`: invalid type: floating point `-0.0`, expected a boolean"})"},
      {R"({"command":"list_contributions","args":{"limit":0}})", R"({"ok":[]})"},
  };
  for (const Case& c : cases) {
    // Each request is sent twice, with and without the byte order mark, and both must give
    // byte-identical reply text.
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
      EXPECT_EQ(answer_request_text(app.state(), prefix + c.request), c.reply) << prefix << c.request;
    }
  }
}

// Compares reply_envelope_text with a compact dump that replaces invalid UTF-8, for both ok and
// error envelopes. The texts cover every ASCII byte, valid multibyte text, a lone bad byte, a
// cut-off sequence and 200000 characters that all need escaping.
TEST(ReplyText, EscapesEveryTextAsTheCompactDumpDoes) {
  std::string every_byte;
  for (int b = 0; b < 0x80; ++b) every_byte += static_cast<char>(b);
  const std::vector<std::string> texts = {
      "",
      "plain",
      every_byte,
      "é \xE2\x82\xAC \xF0\x9F\x98\x80",
      "bad \xFF byte",
      "cut \xE2\x82",
      std::string(100000, '"') + std::string(100000, '\n'),
  };
  for (const std::string& text : texts) {
    for (const bool ok : {true, false}) {
      nlohmann::ordered_json envelope;
      envelope[ok ? "ok" : "error"] = text;
      // Indent -1 gives compact output, ensure_ascii false leaves valid UTF-8 unescaped, and
      // error_handler_t::replace swaps invalid bytes instead of throwing.
      const std::string want = envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      const bridge::Reply reply = ok ? bridge::Reply::value_of(text) : bridge::Reply::rejection(text);
      EXPECT_EQ(bridge::reply_envelope_text(reply), want) << text.substr(0, 40);
    }
  }
  // An ordered_json keeps insertion order, so z must come out before a in the envelope.
  const nlohmann::ordered_json record = {{"z", 1}, {"a", {"x\n", nullptr, true, 2.5}}};
  EXPECT_EQ(bridge::reply_envelope_text(bridge::Reply::value_of(record)),
            R"({"ok":{"z":1,"a":["x\n",null,true,2.5]}})");
}

}  // namespace
}  // namespace awf::testing
