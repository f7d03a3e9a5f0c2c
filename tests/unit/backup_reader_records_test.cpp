// The row and list readers on their own: both forms, optional fields, key matching and the
// faults that belong to a record as a whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/document.hpp"
#include "json/record_reader.hpp"

namespace awf::backup {
namespace {

using json::InputKind;
using json::JsonCursor;

// Carries what the reader filled in next to the cursor's fault text, so each test checks both from
// one call.
template <class T>
struct Read {
  T value{};
  std::string fault;  // empty when read
};

// One record of type T, or with T a vector, a list of them, read through the record's description.
template <class T>
Read<T> run(std::string_view input, InputKind kind = InputKind::Text) {
  JsonCursor cur(input, kind);
  Read<T> r;
  bool read = false;
  // Chosen at compile time: for a vector such as std::vector<FundRow> the list reader gets the
  // element's description, so each element is read as one FundRow in either form.
  if constexpr (core::kIsList<T>) {
    read = json::read_list(cur, json::description_of<typename T::value_type>(), r.value);
  } else {
    read = json::read_record(cur, json::description_of<T>(), r.value);
  }
  // The fault text is copied only after a failed read, so an empty fault means success, which the
  // tests assert before comparing values.
  if (!read) r.fault = cur.fault_text();
  return r;
}

// All six required MemberRow keys and none of the optional household_id, email and phone.
constexpr std::string_view kMemberKeys =
    R"({"id":"m","first_name":"F","last_name":"L","active":false,"created_at":"c","updated_at":"u"})";

TEST(BackupRecords, OptionalFieldsLeftOutNullOrEmpty) {
  const auto bare = run<MemberRow>(kMemberKeys);
  ASSERT_EQ(bare.fault, "");
  EXPECT_EQ(bare.value, (MemberRow{"m", std::nullopt, "F", "L", std::nullopt, std::nullopt, false, "c", "u"}));

  // The positional form takes the nine values in field order; null gives std::nullopt but "" stays
  // a present empty value, so email is "" while household_id is nullopt.
  const auto mixed = run<MemberRow>(R"(["m",null,"F","L","","x",true,"c","u"])");
  ASSERT_EQ(mixed.fault, "");
  EXPECT_EQ(mixed.value, (MemberRow{"m", std::nullopt, "F", "L", "", "x", true, "c", "u"}));

  // Nine required keys are a whole gift; status and the void fields are not related here.
  const auto gift = run<ContributionRow>(R"({"id":"g","member_id":"m","fund_id":"f","amount_cents":-5,"gift_date":"d",)"
                                         R"("method":"?","status":"VOIDED","created_at":"c","updated_at":"u"})");
  // No value rule applies here: a negative amount and method "?" read as given, and the four
  // optional fields left out (pledge_id, memo, voided_at, void_reason) read as std::nullopt.
  ASSERT_EQ(gift.fault, "");
  EXPECT_EQ(gift.value, (ContributionRow{"g", "m", "f", std::nullopt, -5, "d", "?", std::nullopt, "VOIDED",
                                         std::nullopt, std::nullopt, "c", "u"}));
}

TEST(BackupRecords, RecordFaultsAreNamedAndPlaced) {
  struct Case {
    std::string input;
    const char* want;
  } cases[] = {
      {R"(["m",null,"F","L",null,null,true,"c"])",
       "invalid length 8, expected struct MemberRow with 9 elements at line 1 column 37"},
      {"[\"m\",null,\"F\",\"L\",null,null,true,\"c\"\n ]",
       "invalid length 8, expected struct MemberRow with 9 elements at line 2 column 2"},
      {R"(["m",null,"F","L",null,null,true,"c","u", "extra"])", "trailing characters at line 1 column 43"},
      {R"(["m",null,"F","L",null,null,true,"c","u",])", "trailing comma at line 1 column 42"},
      {R"(["m",null,"F","L",null,null,1,"c","u"])",
       "invalid type: integer `1`, expected a boolean at line 1 column 29"},
      {R"({"id":"m","ID":"x","Id":"y"})", "missing field `first_name` at line 1 column 28"},
      {R"({"first_name":"F"})", "missing field `id` at line 1 column 18"},
      {R"({"email":null,"email":"e"})", "duplicate field `email` at line 1 column 21"},
      {R"({"x":1,"x":2,"active":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 27"},
      {R"({"active":true,"active" )", "duplicate field `active` at line 1 column 24"},
      {R"({"\udc00":1})", "lone leading surrogate in hex escape at line 1 column 8"},
      {"5", "invalid type: integer `5`, expected struct MemberRow at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(run<MemberRow>(c.input).fault, c.want) << c.input;
}

// actor is the first absent AuditRow field in field order and is named at the closing brace,
// column 67; in the gift both gift_date and status are absent and gift_date, the earlier, is
// named.
TEST(BackupRecords, MissingFieldsAreReportedInFieldOrderAfterValueFaults) {
  EXPECT_EQ(run<AuditRow>(R"({"created_at":"c","id":"a","contribution_id":"g","action":"CREATE"})").fault,
            "missing field `actor` at line 1 column 67");
  EXPECT_EQ(
      run<ContributionRow>(
          R"({"id":"g","member_id":"m","fund_id":"f","amount_cents":1,"method":"CASH","created_at":"c","updated_at":"u"})")
          .fault,
      "missing field `gift_date` at line 1 column 107");
  // A wrongly typed value is met before the brace where missing fields are found.
  EXPECT_EQ(run<FundRow>(R"({"sort_order":"1"})").fault,
            "invalid type: string \"1\", expected i64 at line 1 column 17");
  // A value left out of a positional pledge shifts the rest until a kind does not fit.
  EXPECT_EQ(run<PledgeRow>(R"(["p","m","f",500,"2026-01-01",null,"c","u"])").fault,
            "invalid type: integer `500`, expected a string at line 1 column 16");
  // A map in a string position is reported before it is read, at the comma in column 22 just ahead
  // of its brace, while scalars such as 500 above are placed at their last byte.
  EXPECT_EQ(run<AuditRow>(R"(["a","g","CREATE","x",{"amount_cents":1},"c"])").fault,
            "invalid type: map, expected a string at line 1 column 22");
}

// A fault anywhere yields an empty vector, so a row read before the fault is not returned.
TEST(BackupRecords, ListsKeepFileOrderAndDropRowsOnAFault) {
  // One list may mix forms, keyed rows may give their keys out of field order, and whitespace
  // around the list and its commas is skipped.
  const auto funds = run<std::vector<FundRow>>(R"( [ ["b","B",2] , {"name":"A","id":"a","sort_order":-1} ] )");
  ASSERT_EQ(funds.fault, "");
  EXPECT_EQ(funds.value, (std::vector<FundRow>{{"b", "B", 2}, {"a", "A", -1}}));
  EXPECT_TRUE(run<std::vector<FundRow>>("[]").value.empty());

  struct Case {
    std::string input;
    const char* want;
  } cases[] = {
      {R"([["b","B",2],null])", "invalid type: null, expected struct FundRow at line 1 column 17"},
      {R"([["b","B",2],])", "trailing comma at line 1 column 14"},
      {R"([["b","B",2] ["a","A",1]])", "expected `,` or `]` at line 1 column 14"},
      {R"([["b","B",2],)", "EOF while parsing a value at line 1 column 13"},
      {R"([["b","B",2])", "EOF while parsing a list at line 1 column 12"},
      {R"([)", "EOF while parsing a list at line 1 column 1"},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {R"({"id":"a"})", "invalid type: map, expected a sequence at line 1 column 0"},
  };
  for (const Case& c : cases) {
    const auto r = run<std::vector<FundRow>>(c.input);
    EXPECT_EQ(r.fault, c.want) << c.input;
    EXPECT_TRUE(r.value.empty()) << c.input;
  }
}

// match_field returns the index of the field named exactly by the key, or the description's field
// count when none is, hence 4 for HouseholdRow and 13 for ContributionRow's "Status".
TEST(BackupRecords, KeyMatchersCompareNamesByteForByte) {
  EXPECT_EQ(json::match_field(json::description_of<DesktopBackup>(), "format"), 0u);
  EXPECT_EQ(json::match_field(json::description_of<DesktopBackup>(), "data"), 5u);
  EXPECT_EQ(json::match_field(json::description_of<BackupData>(), "contribution_audit"), 5u);
  EXPECT_EQ(json::match_field(json::description_of<HouseholdRow>(), "updated_at"), 3u);
  EXPECT_EQ(json::match_field(json::description_of<MemberRow>(), "active"), 6u);
  EXPECT_EQ(json::match_field(json::description_of<FundRow>(), "sort_order"), 2u);
  EXPECT_EQ(json::match_field(json::description_of<PledgeRow>(), "end_date"), 6u);
  EXPECT_EQ(json::match_field(json::description_of<ContributionRow>(), "void_reason"), 10u);
  EXPECT_EQ(json::match_field(json::description_of<AuditRow>(), "detail_json"), 4u);
  // Case changes and a trailing space do not match id, the empty key matches nothing, and
  // "active\0" becomes "active" because string_view stops at the NUL, a name HouseholdRow lacks.
  for (std::string_view key : {"ID", "Id", "id ", "", "active\0"})
    EXPECT_EQ(json::match_field(json::description_of<HouseholdRow>(), key), 4u) << key;
  EXPECT_EQ(json::match_field(json::description_of<ContributionRow>(), "Status"), 13u);
  EXPECT_EQ(json::match_field(json::description_of<BackupData>(), "households"), 0u);
}

TEST(BackupRecords, DescriptionsAgreeWithTheRecords) {
  EXPECT_EQ(json::description_of<DesktopBackup>().fields.size(), 6u);
  EXPECT_EQ(json::description_of<BackupData>().fields.size(), 6u);
  EXPECT_EQ(json::description_of<HouseholdRow>().fields.size(), 4u);
  EXPECT_EQ(json::description_of<MemberRow>().fields.size(), 9u);
  EXPECT_EQ(json::description_of<FundRow>().fields.size(), 3u);
  EXPECT_EQ(json::description_of<PledgeRow>().fields.size(), 9u);
  EXPECT_EQ(json::description_of<ContributionRow>().fields.size(), 13u);
  EXPECT_EQ(json::description_of<AuditRow>().fields.size(), 6u);
  auto required = [](const auto& record) {
    std::size_t n = 0;
    for (const auto& f : record.fields) n += f.required ? 1 : 0;
    return n;
  };
  // Six of MemberRow's nine fields are required, leaving household_id, email and phone optional;
  // the gift test above gives exactly ContributionRow's nine required keys.
  EXPECT_EQ(required(json::description_of<MemberRow>()), 6u);
  EXPECT_EQ(required(json::description_of<PledgeRow>()), 8u);
  EXPECT_EQ(required(json::description_of<ContributionRow>()), 9u);
  EXPECT_EQ(required(json::description_of<DesktopBackup>()), 6u);
}

}  // namespace
}  // namespace awf::backup
