// A floating-point value where an integer belongs is named the same way by the bridge and by
// the backup reader: the shortest decimal that reads back to the same double.
#include <gtest/gtest.h>

#include <string>

#include "bridge/dispatch.hpp"
#include "common/answers.hpp"
#include "common/backup_records.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

struct Case {
  const char* sent;  // the JSON number as it stands in the text
  const char* name;
};

const Case kCases[] = {
    {"1e23", "1e+23"},
    {"99999999999999991611392", "1e+23"},  // too large for an integer, so a float
    {"18446744073709551616", "18446744073709552000.0"},
    {"123456789012345678901234567890", "1.2345678901234568e+29"},
    {"1E300", "1e+300"},
    {"-1.5e300", "-1.5e+300"},
    {"1.7976931348623157e308", "1.7976931348623157e+308"},
    {"5e-324", "5e-324"},
    {"4.9e-324", "5e-324"},
    {"1e-7", "1e-7"},
    {"0.000001", "0.000001"},
    {"-2.50", "-2.5"},
    {"-0.0", "-0.0"},
    {"100.0", "100.0"},
    {"1e2", "100.0"},
    {"-42.0e0", "-42.0"},
};

TEST(FloatNames, BridgeNamesAnIllTypedFloatInShortestForm) {
  TestApp app;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sent);
    const std::string request = std::string(R"({"command":"list_contributions","args":{"limit":)") + c.sent + "}}";
    const json answer = json::parse(answer_request_text(app.state(), request));
    EXPECT_EQ(answer, json({{"error", std::string("invalid args `limit` for command `list_contributions`: "
                                                  "invalid type: floating point `") +
                                          c.name + "`, expected i64"}}));
  }
}

TEST(FloatNames, BackupReaderNamesAnIllTypedFloatInShortestForm) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sent);
    const std::string text = std::string(R"({"format":"amberwickfold-desktop-backup","version":)") + c.sent + "}";
    const auto read = backup::read_backup_text(text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), std::string("invalid type: floating point `") + c.name +
                                "`, expected u32 at line 1 column " + std::to_string(text.size() - 1));
  }
}

}  // namespace
}  // namespace awf::testing
