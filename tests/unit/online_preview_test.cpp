// Previewing a web-edition backup: root checks, counts, the expected total and the list of
// sections that are not imported.
#include <gtest/gtest.h>

#include <string>

#include "online_import/online_file.hpp"
#include "support/test_app.hpp"

namespace awf {
namespace {

using nlohmann::json;
using testing::TestApp;

// Reads a file from the test data's online folder, so fixtures are named without that prefix.
std::string read_fixture(const std::string& name) { return testing::read_test_data("online/" + name); }

// Builds a root object with id org_1 and name Grace Online, appending the given sections after a
// comma; an empty string gives just those two keys. Because the sections come after name, a
// section that repeats name overrides it, which the strict-JSON test relies on.
std::string org(const std::string& sections) {
  return R"({"id":"org_1","name":"Grace Online")" + (sections.empty() ? "" : "," + sections) + "}";
}

class OnlinePreviewTest : public ::testing::Test {
 protected:
  // Both helpers send the text as the backup_json argument of preview_online_import: preview
  // returns the reply's record, preview_error its error message.
  nlohmann::ordered_json preview(const std::string& text) {
    return app.ok("preview_online_import", {{"backup_json", text}});
  }
  std::string preview_error(const std::string& text) {
    return app.error("preview_online_import", {{"backup_json", text}});
  }
  TestApp app;
};

TEST_F(OnlinePreviewTest, MinimalFileGivesExactRecordWithoutUnlockedSession) {
  const std::string text = R"({"id":"o","name":"n"})";
  // Comparing the whole dump pins the key order and shows that no other keys appear. Every count
  // and the expected total are zero because no section is present.
  EXPECT_EQ(preview(text).dump(),
            R"({"church_name":"n","source_org_id":"o",)"
            R"("source_hash":"509842ef0137c104bba268da1d7d6807de48b484265e8c7c8340c93c4959a867",)"
            R"("duplicate":false,"households":0,"people":0,"funds":0,"contributions":0,"pledges":0,)"
            R"("unsupported_fields":[],"expected_contribution_total_cents":0})");
}

// Text a strict parser rejects fails as Invalid JSON before any field is checked. Only a parsed
// root that is not an object with a string id, then a string name, gets the field errors. Keys
// match case-sensitively, so ID does not count.
TEST_F(OnlinePreviewTest, RootFailures) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "Invalid JSON."},
      {"   \n", "Invalid JSON."},
      {R"({"id":"o","name":"n"} x)", "Invalid JSON."},
      {R"({"id":"o","name":"n"}{})", "Invalid JSON."},
      {R"({"id":"o","name":"n",})", "Invalid JSON."},
      {R"({"id":"o","name":"n"} // note)", "Invalid JSON."},
      {"{\"id\":\"o\",\"name\":\"\xff\"}", "Invalid JSON."},
      {"\xEF\xBB\xBF{\"id\":\"o\",\"name\":\"n\"}", "Invalid JSON."},
      {" \xEF\xBB\xBF{\"id\":\"o\",\"name\":\"n\"}", "Invalid JSON."},
      {"{\"id\":\"o\",\"name\":\"n\"}\xEF\xBB\xBF", "Invalid JSON."},
      {std::string("{\"id\":\"o\",\"name\":\"n\"}\0 {}", 25), "Invalid JSON."},  // a NUL ends nothing
      {"[]", "Missing organization id."},
      {R"("org")", "Missing organization id."},
      {"null", "Missing organization id."},
      {R"({"id":5,"name":"n"})", "Missing organization id."},
      {R"({"ID":"o","name":"n"})", "Missing organization id."},
      {R"({"id":"o"})", "Missing organization name."},
      {R"({"id":"o","name":null})", "Missing organization name."},
      {R"({"id":"o","name":["n"]})", "Missing organization name."},
  };
  // The NUL case is built with length 25, so it keeps the NUL and the three bytes after the
  // 21-byte object; cut at the NUL it would be valid.
  for (const auto& c : cases) EXPECT_EQ(preview_error(c.text), c.error) << c.text;
}

TEST_F(OnlinePreviewTest, SurroundingWhiteSpaceIsAllowedButChangesTheHash) {
  // The hash is taken over the exact bytes given, so white space around the root parses to the
  // same record but changes source_hash.
  const auto compact = preview(org(""));
  const auto spaced = preview(" \n\t" + org("") + "\r\n ");
  EXPECT_EQ(spaced["church_name"], "Grace Online");
  EXPECT_NE(compact["source_hash"], spaced["source_hash"]);
}

TEST_F(OnlinePreviewTest, SectionsThatAreNotArraysCountZero) {
  // A section is counted only when it is an array. The batches here are an object, so its inner
  // contributions array is never reached and contributions stays zero.
  const auto p = preview(org(R"("households":{"id":"h"},"people":"many","funds":null,"pledges":7,)"
                             R"("contributionBatches":{"contributions":[{}]})"));
  for (const char* key : {"households", "people", "funds", "contributions", "pledges"}) EXPECT_EQ(p[key], 0) << key;
}

TEST_F(OnlinePreviewTest, CountsEveryElementWhateverItHolds) {
  // Households, people, funds and pledges count every element. Batch 17 and the batch whose
  // contributions is an object add nothing, so contributions is 3 + 0 + 0 + 0 + 1 = 4. The total
  // takes only integer amounts inside objects: 2500 - 300 = 2200, skipping the bare 5 and the
  // null.
  const auto p =
      preview(org(R"("households":[1,{},null],"people":[{"id":"a"},"b"],"funds":[[]],)"
                  R"("pledges":[{},{},{},{}],"contributionBatches":[)"
                  R"({"contributions":[5,{"amountCents":2500},{"amountCents":-300}]},)"
                  R"({"contributions":{"amountCents":9}},17,{"contributions":[]},{"contributions":[null]}])"));
  EXPECT_EQ(p["households"], 3);
  EXPECT_EQ(p["people"], 2);
  EXPECT_EQ(p["funds"], 1);
  EXPECT_EQ(p["pledges"], 4);
  EXPECT_EQ(p["contributions"], 4);
  EXPECT_EQ(p["expected_contribution_total_cents"], 2200);
}

// Only a JSON integer that fits in a signed 64-bit value adds to the total. Decimals, exponents,
// strings, booleans, null and arrays add nothing, and out-of-range integers add zero rather than
// being clamped; -0 reads as 0.
TEST_F(OnlinePreviewTest, OnlyIntegerAmountsAddToExpectedTotal) {
  const struct {
    std::string amount;
    std::int64_t total;
  } cases[] = {
      {"2500", 2500},
      {"-300", -300},
      {"0", 0},
      {"-0", 0},
      {"2500.0", 0},
      {"25e2", 0},
      {"2.5E3", 0},
      {R"("2500")", 0},
      {"true", 0},
      {"null", 0},
      {"[2500]", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"18446744073709551615", 0},
      {"-9223372036854775809", 0},
  };
  for (const auto& c : cases) {
    const auto p = preview(org(R"("contributionBatches":[{"contributions":[{"amountCents":)" + c.amount + "}]}]"));
    EXPECT_EQ(p["expected_contribution_total_cents"].get<std::int64_t>(), c.total) << c.amount;
    // The contribution is counted whatever its amount holds.
    EXPECT_EQ(p["contributions"], 1) << c.amount;
  }
}

TEST_F(OnlinePreviewTest, ExpectedTotalWrapsAroundLikeA64BitSum) {
  // INT64_MAX + 1 wraps to INT64_MIN, and adding 5 gives INT64_MIN + 5; amounts from all batches
  // go into one sum.
  const auto p = preview(org(R"("contributionBatches":[{"contributions":[{"amountCents":9223372036854775807}]},)"
                             R"({"contributions":[{"amountCents":1},{"amountCents":5}]}])"));
  EXPECT_EQ(p["expected_contribution_total_cents"].get<std::int64_t>(), INT64_MIN + 5);
}

TEST_F(OnlinePreviewTest, UnsupportedSectionsFollowTheFixedOrderWhateverTheirValue) {
  // The list follows a fixed order, not the order in the file, so accounts comes before songs. A
  // section is listed for being present, even when it is null or empty.
  EXPECT_EQ(preview(org(R"("songs":null,"accounts":[])"))["unsupported_fields"], json({"accounts", "songs"}));
  const auto all = preview(
      org(R"("stripeSubscriptionId":1,"stripeCustomerId":"c","formResponses":{},"websitePages":[],"websiteCards":[],)"
          R"("songs":[],"teams":[],"services":[],"events":[],"budgets":[],"deposits":[],"expenses":[],"accounts":[],)"
          R"("Accounts":[],"settings":{})"));
  // Accounts with a capital A and settings are not listed, since matching is case-sensitive and
  // limited to the fixed names.
  EXPECT_EQ(all["unsupported_fields"],
            json({"accounts", "expenses", "deposits", "budgets", "events", "services", "teams", "songs", "websiteCards",
                  "websitePages", "formResponses", "stripeCustomerId", "stripeSubscriptionId"}));
}

TEST_F(OnlinePreviewTest, RealisticFixture) {
  const auto p = preview(read_fixture("realistic.json"));
  EXPECT_EQ(p["church_name"], "Riverside Fellowship");
  EXPECT_EQ(p["source_org_id"], "org_riverside");
  EXPECT_EQ(p["households"], 3);
  EXPECT_EQ(p["people"], 5);
  EXPECT_EQ(p["funds"], 3);
  EXPECT_EQ(p["contributions"], 8);
  EXPECT_EQ(p["pledges"], 3);
  EXPECT_EQ(p["expected_contribution_total_cents"], 64700);
  EXPECT_EQ(p["unsupported_fields"], json({"accounts", "songs", "websitePages", "stripeCustomerId"}));
  EXPECT_EQ(p["duplicate"], false);
}

TEST_F(OnlinePreviewTest, DuplicateWhenTheExactTextIsLogged) {
  const std::string text = org("");
  const std::string hash = preview(text)["source_hash"];
  // A log row of source kind online-json carrying the preview's hash makes the same text a
  // duplicate. One trailing space changes the hash, so that text is not a duplicate.
  ASSERT_TRUE(db::execute(app.raw_db(),
                          "INSERT INTO backup_import_log (id, source_kind, source_hash, imported_at, summary_json) "
                          "VALUES ('l1','online-json',?1,'t','{}')",
                          hash));
  EXPECT_EQ(preview(text)["duplicate"], true);
  EXPECT_EQ(preview(text + " ")["duplicate"], false);
}

TEST_F(OnlinePreviewTest, NestingIsCappedWithoutCrashing) {
  // nested(n) writes n arrays inside each other. kMaxNestingDepth - 1 arrays under the root reach
  // the cap exactly and pass; kMaxNestingDepth arrays go one past and fail.
  const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The root object is the first level.
  EXPECT_EQ(preview(org(R"("accounts":)" + nested(online_import::kMaxNestingDepth - 1)))["unsupported_fields"],
            json({"accounts"}));
  EXPECT_EQ(preview_error(org(R"("accounts":)" + nested(online_import::kMaxNestingDepth))), "Invalid JSON.");
  // A million unclosed brackets, and 200,000 unclosed braces under a key, must each end as Invalid
  // JSON rather than a crash.
  EXPECT_EQ(preview_error(std::string(1'000'000, '[')), "Invalid JSON.");
  EXPECT_EQ(preview_error(org(R"("x":)" + std::string(200'000, '{'))), "Invalid JSON.");
}

// The reader accepts exactly what a strict JSON parser accepts, wherever the value sits: under
// a key it reads, under one it skips, or as an element it only counts.
TEST_F(OnlinePreviewTest, ReaderAcceptsExactlyStrictJson) {
  const std::string values[] = {
      "0",
      "-0",
      "1",
      "-1",
      "12",
      "1.5",
      "-1.5e3",
      "1E+2",
      "1e-2",
      "0.0",
      "1e999",
      "-1e999",
      "1e-999",
      "1.7976931348623157e308",
      "1.8e308",
      "123456789012345678901234567890",
      "18446744073709551615",
      "18446744073709551616",
      std::string(400, '9'),
      "01",
      "-",
      "+1",
      "1.",
      ".5",
      "1e",
      "1e+",
      "0x10",
      "NaN",
      "Infinity",
      "1.5.2",
      "--1",
      "-01",
      "true",
      "false",
      "null",
      "tru",
      "True",
      "nul",
      "falsey",
      R"("")",
      R"("a\"b\\c\/d\b\f\n\r\t")",
      R"("\u0041\u00e9\u20AC")",
      R"("\ud83c\udf89")",
      R"("\uD83C\uDF89")",
      R"("\ud83c")",
      R"("\udf89")",
      R"("\ud83c\u0041")",
      R"("\ud83cx")",
      R"("\u12")",
      R"("\u12G4")",
      R"("\x41")",
      R"("\'")",
      "\"\t\"",
      "\"\x01\"",
      "\"\x7f\"",
      "\"\xc3\xa9\"",
      "\"\xc0\xaf\"",
      "\"\xe0\x80\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf0\x9f\x8e\x89\"",
      "\"\xc3\"",
      "\"\xff\"",
      R"("abc)",
      "[]",
      "[1,2]",
      "[1,]",
      "[,1]",
      "[1 2]",
      "[",
      "]",
      "[[[]]]",
      "{}",
      R"({"a":1})",
      R"({"a":1,})",
      R"({"a"})",
      R"({"a":})",
      R"({1:2})",
      R"({'a':1})",
      R"({"a":1 "b":2})",
      R"({"a":[{"b":{}}]})",
      "{",
      "}",
      " [ 1 , { \"a\" : null } ] ",
      "\f1",
      "\v1",
      "1\x00",
      "[1]\x00",
  };
  for (const std::string& v : values) {
    // nlohmann's accept is the reference strict parser. Each value is tried under a skipped key,
    // as a counted element, as an amount that is read, and as the name.
    const bool strict = json::accept(v);
    for (const std::string& text :
         {org(R"("settings":)" + v), org(R"("households":[)" + v + "]"),
          org(R"("contributionBatches":[{"contributions":[{"amountCents":)" + v + "}]}]"), org(R"("name":)" + v)}) {
      const bridge::Reply reply = app.call("preview_online_import", {{"backup_json", text}});
      // Only the Invalid JSON error is compared with rejection. A value that parses but has the
      // wrong type for name gives Missing organization name, and so still counts as accepted.
      EXPECT_EQ(!reply.ok() && reply.error() == "Invalid JSON.", !strict) << text << " -> " << reply.error();
    }
  }
}

TEST_F(OnlinePreviewTest, KeysAreDecodedAndTheLastOfARepeatedKeyCounts) {
  // Keys are compared after their escapes are decoded, so the escaped spellings match id and name.
  // For a repeated key the last value wins: people [3] counts 1, households {} counts 0, the
  // second batch's contributions object counts 0, and the amounts read are "x" then 7, totalling
  // 7.
  const auto p = preview(R"({"\u0069d":"o","name":"first","n\u0061me":"second","people":[1,2],"people":[3],)"
                         R"("households":[1],"households":{},"accounts":1,"accounts":2,)"
                         R"("contributionBatches":[{"contributions":[{"amountCents":5,"amountCents":"x"},)"
                         R"({"amountCents":"x","amountCents":7}]},{"contributions":[{}],"contributions":{}}]})");
  EXPECT_EQ(p["source_org_id"], "o");
  EXPECT_EQ(p["church_name"], "second");
  EXPECT_EQ(p["people"], 1);
  EXPECT_EQ(p["households"], 0);
  EXPECT_EQ(p["contributions"], 2);
  EXPECT_EQ(p["expected_contribution_total_cents"], 7);
  // accounts appears twice in the file but only once in the list.
  EXPECT_EQ(p["unsupported_fields"], json({"accounts"}));
  // A key longer than any the format names matches none of them, whatever it starts with.
  EXPECT_EQ(preview_error(R"({"id":"o","name)" + std::string(100, 'e') + R"(":"n"})"), "Missing organization name.");
}

// Shapes that made a tree-building reader slow: many small values under a key the preview
// does not use, and deep nesting right up to the cap. (Their speed is measured in bench/.)
TEST_F(OnlinePreviewTest, LargeIgnoredSectionsAreSkipped) {
  // 200,000 empty objects go under settings, which is skipped, and under people, where each is
  // counted.
  std::string empties;
  for (int i = 0; i < 200'000; ++i) empties += i ? ",{}" : "{}";
  const auto p = preview(org(R"("settings":[)" + empties + R"(],"people":[)" + empties + "]"));
  EXPECT_EQ(p["people"], 200'000);
  // objects(n) writes n objects nested through key k and ending in {}; the same depth cap holds
  // for objects as for arrays.
  const auto objects = [](int levels) {
    std::string text;
    for (int i = 1; i < levels; ++i) text += R"({"k":)";
    return text + "{}" + std::string(levels - 1, '}');
  };
  // The root object is the first level.
  EXPECT_EQ(preview(org(R"("x":)" + objects(online_import::kMaxNestingDepth - 1)))["church_name"], "Grace Online");
  EXPECT_EQ(preview_error(org(R"("x":)" + objects(online_import::kMaxNestingDepth))), "Invalid JSON.");
}

// leading_chars keeps the first n Unicode scalar values, not bytes. The emoji row keeps ten
// four-byte characters, the full-width row stops after ten characters, and shorter text is
// returned whole.
TEST(OnlineFileTest, LeadingCharsCountsScalarValues) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"2024", "2024"},
      {"2024-05-01", "2024-05-01"},
      {"2024-05-01T10:00:00Z", "2024-05-01"},
      {"ÅÅÅÅ-ÄÄ-ÖÖxyz", "ÅÅÅÅ-ÄÄ-ÖÖ"},
      {"２０２４年５月１日です。", "２０２４年５月１日で"},
      {"🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉", "🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉"},
  };
  for (const auto& c : cases) EXPECT_EQ(online_import::leading_chars(c.text, 10), c.expected) << c.text;
}

}  // namespace
}  // namespace awf
