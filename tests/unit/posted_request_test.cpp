#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/posted_request.hpp"

namespace awf::testing {
namespace {

using namespace std::string_literals;

std::string posted(const std::string& key_json, const std::string& request_json, const std::string& file) {
  return key_json + "\n" + request_json + "\n" + file;
}

constexpr const char* kImport = R"({"command":"import_backup","args":{"replace":true}})";

// The file's text as the command receives it is what a page reading the file as text would
// have sent: one byte order mark dropped, each maximal ill-formed part one U+FFFD, every other
// byte (line feeds, NUL) kept.
TEST(PostedRequest, TheFileBecomesTheArgumentAsThePageReadsItAsText) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string file;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({"format":"amberwickfold-desktop-backup"})", R"({"format":"amberwickfold-desktop-backup"})"},
      {"", ""},
      {"two\nlines\n\r\n\0end"s, "two\nlines\n\r\n\0end"s},
      {"é € 😀", "é € 😀"},
      {"\xEF\xBB\xBF{}", "{}"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // only the first mark is the file's
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
      {"\xEF\xBBx", fffd + "x"},  // a cut mark is an ill-formed part
      {"\xEF\xBB\xBF\xFF", fffd},
      {"a\xFF"
       "b\xE2\x82",
       "a" + fffd + "b" + fffd},
      {"\xF0\x9F\x98", fffd},                           // a cut four-byte sequence is one part
      {"\xED\xA0\x80", fffd + fffd + fffd},             // an encoded surrogate is three
      {"\xC0\xAF", fffd + fffd},                        // an overlong form
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    const std::optional<bridge::Request> request =
        bridge::read_posted_request(posted(R"("backup_json")", kImport, c.file));
    ASSERT_TRUE(request.has_value()) << c.file;
    EXPECT_EQ(request->command, "import_backup");
    EXPECT_EQ(request->args, nlohmann::json({{"replace", true}, {"backup_json", c.text}})) << c.file;
  }
}

TEST(PostedRequest, TheRequestLineIsReadAsAMessageIs) {
  // The file fills its key even where the request line names it too; the other arguments keep
  // the message reader's rules (a minus zero is a floating-point number).
  const std::optional<bridge::Request> request = bridge::read_posted_request(
      posted(R"("backup_json")", R"({"command":"import_backup_encrypted","args":{"backup_json":"x","n":-0}})", "{}"));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->command, "import_backup_encrypted");
  EXPECT_EQ(request->args["backup_json"], "{}");
  EXPECT_TRUE(request->args["n"].is_number_float());
}

TEST(PostedRequest, ABodyNotInItsFormIsRefused) {
  const std::vector<std::string> bodies = {
      "",
      "\"backup_json\"",
      "\"backup_json\"\n" + std::string(kImport),  // no line feed before the file
      posted("backup_json", kImport, "{}"),        // the key is not JSON
      posted("1", kImport, "{}"),
      posted(R"(["backup_json"])", kImport, "{}"),
      posted(R"("backup_json")", "{not json", "{}"),
      posted(R"("backup_json")", R"({"args":{}})", "{}"),
      posted(R"("backup_json")", R"({"command":"import_backup"})", "{}"),
      posted(R"("backup_json")", R"({"command":"import_backup","args":[true]})", "{}"),
  };
  for (const std::string& body : bodies) EXPECT_FALSE(bridge::read_posted_request(body).has_value()) << body;
}

}  // namespace
}  // namespace awf::testing
