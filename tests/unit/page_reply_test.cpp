/*
 * Checks that bridge::ok_string_text gives a reply's text exactly when the page's own parse would.
 * as_page_reads_it, built on nlohmann, is the reference: it yields the string only for a parsed
 * object whose one key is ok and whose value is a string. The cases cover escapes, surrogate pairs
 * and lone surrogates, a kept byte order mark, extra keys, bad escapes, non-string results and an
 * error envelope.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/page_reply.hpp"
#include "json/escapes.hpp"

namespace awf::testing {
namespace {

using namespace std::string_literals;

// What the page makes of an envelope when it parses it: a string result's text, or nothing for
// any other reply.
std::optional<std::string> as_page_reads_it(const std::string& envelope) {
  // Parsing without exceptions turns bad input into a discarded value, which then maps to nullopt.
  const nlohmann::json parsed = nlohmann::json::parse(envelope, nullptr, false);
  if (parsed.is_discarded() || parsed.size() != 1 || !parsed.contains("ok") || !parsed["ok"].is_string()) {
    return std::nullopt;
  }
  return parsed["ok"].get<std::string>();
}

TEST(PageReply, AStringResultIsReadOutAsThePageWouldParseIt) {
  std::string every_byte;
  // Bytes 1 through 0x7F, then NUL added through a std::string literal so the embedded NUL is
  // kept. The string goes through append_json_string, so the writer's own output must read back.
  for (int c = 1; c < 0x80; ++c) every_byte += static_cast<char>(c);
  every_byte += "\0 é € 😀 \xEF\xBB\xBF"s;
  std::string written = "{\"ok\":";
  awf::json::append_json_string(written, every_byte);
  written += '}';

  const std::vector<std::string> cases = {
      R"({"ok":"plain text"})",
      R"({"ok":""})",
      R"({"ok":"q\"b\\s\/\b\f\n\r\t\u0000\u00e9\u00E9\ud83d\ude00 é"})",
      "{\"ok\":\"\xEF\xBB\xBF{\\\"format\\\": 1}\"}",  // a byte order mark stays in the text
      R"({"ok":"ends in a backslash\\"})",
      written,
      R"({"ok":"lone \ud83d surrogate"})",
      R"({"ok":"lone \ude00 low surrogate"})",
      R"({"ok":"a","b":"c"})",
      R"({"ok":"bad \x escape"})",
      R"({"ok":"cut \u00e"})",
      R"({"ok":null})",
      R"({"ok":[{"id":"a","name":"x\"y"}]})",
      R"({"ok":{"grand_total_cents":5}})",
      R"({"error":"Session is locked. Unlock with your admin PIN."})",
  };
  for (const std::string& envelope : cases) {
    EXPECT_EQ(bridge::ok_string_text(envelope), as_page_reads_it(envelope)) << envelope;
  }
}

}  // namespace
}  // namespace awf::testing
