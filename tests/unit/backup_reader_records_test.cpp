// The row and list readers on their own: both forms, optional fields, key matching and the
// faults that belong to a record as a whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/document_fields.hpp"

namespace awf::backup {
namespace {

using json::InputKind;
using json::JsonCursor;

template <class T>
struct Read {
  T value{};
  std::string fault;  // empty when read
};

template <class T>
Read<T> run(bool (*reader)(JsonCursor&, T&), std::string_view input, InputKind kind = InputKind::Text) {
  JsonCursor cur(input, kind);
  Read<T> r;
  if (!reader(cur, r.value)) r.fault = cur.fault_text();
  return r;
}

constexpr std::string_view kMemberKeys =
    R"({"id":"m","first_name":"F","last_name":"L","active":false,"created_at":"c","updated_at":"u"})";

TEST(BackupRecords, OptionalFieldsLeftOutNullOrEmpty) {
  const auto bare = run(deserialize_MemberRow, kMemberKeys);
  ASSERT_EQ(bare.fault, "");
  EXPECT_EQ(bare.value, (MemberRow{"m", std::nullopt, "F", "L", std::nullopt, std::nullopt, false, "c", "u"}));

  const auto mixed = run(deserialize_MemberRow, R"(["m",null,"F","L","","x",true,"c","u"])");
  ASSERT_EQ(mixed.fault, "");
  EXPECT_EQ(mixed.value, (MemberRow{"m", std::nullopt, "F", "L", "", "x", true, "c", "u"}));

  // Nine required keys are a whole gift; status and the void fields are not related here.
  const auto gift = run(deserialize_ContributionRow,
                        R"({"id":"g","member_id":"m","fund_id":"f","amount_cents":-5,"gift_date":"d",)"
                        R"("method":"?","status":"VOIDED","created_at":"c","updated_at":"u"})");
  ASSERT_EQ(gift.fault, "");
  EXPECT_EQ(gift.value, (ContributionRow{"g", "m", "f", std::nullopt, -5, "d", "?", std::nullopt, "VOIDED",
                                         std::nullopt, std::nullopt, "c", "u"}));
}

TEST(BackupRecords, RecordFaultsAreNamedAndPlaced) {
  struct Case {
    bool (*reader)(JsonCursor&, MemberRow&);
    std::string input;
    const char* want;
  } cases[] = {
      {deserialize_MemberRow, R"(["m",null,"F","L",null,null,true,"c"])",
       "invalid length 8, expected struct MemberRow with 9 elements at line 1 column 37"},
      {deserialize_MemberRow, "[\"m\",null,\"F\",\"L\",null,null,true,\"c\"\n ]",
       "invalid length 8, expected struct MemberRow with 9 elements at line 2 column 2"},
      {deserialize_MemberRow, R"(["m",null,"F","L",null,null,true,"c","u", "extra"])",
       "trailing characters at line 1 column 43"},
      {deserialize_MemberRow, R"(["m",null,"F","L",null,null,true,"c","u",])", "trailing comma at line 1 column 42"},
      {deserialize_MemberRow, R"(["m",null,"F","L",null,null,1,"c","u"])",
       "invalid type: integer `1`, expected a boolean at line 1 column 29"},
      {deserialize_MemberRow, R"({"id":"m","ID":"x","Id":"y"})", "missing field `first_name` at line 1 column 28"},
      {deserialize_MemberRow, R"({"first_name":"F"})", "missing field `id` at line 1 column 18"},
      {deserialize_MemberRow, R"({"email":null,"email":"e"})", "duplicate field `email` at line 1 column 21"},
      {deserialize_MemberRow, R"({"x":1,"x":2,"active":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 27"},
      {deserialize_MemberRow, R"({"active":true,"active" )", "duplicate field `active` at line 1 column 24"},
      {deserialize_MemberRow, R"({"\udc00":1})", "lone leading surrogate in hex escape at line 1 column 8"},
      {deserialize_MemberRow, "5", "invalid type: integer `5`, expected struct MemberRow at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.reader, c.input).fault, c.want) << c.input;
}

TEST(BackupRecords, MissingFieldsAreReportedInFieldOrderAfterValueFaults) {
  EXPECT_EQ(run(deserialize_AuditRow, R"({"created_at":"c","id":"a","contribution_id":"g","action":"CREATE"})").fault,
            "missing field `actor` at line 1 column 67");
  EXPECT_EQ(run(deserialize_ContributionRow,
                R"({"id":"g","member_id":"m","fund_id":"f","amount_cents":1,"method":"CASH","created_at":"c","updated_at":"u"})")
                .fault,
            "missing field `gift_date` at line 1 column 107");
  // A wrongly typed value is met before the brace where missing fields are found.
  EXPECT_EQ(run(deserialize_FundRow, R"({"sort_order":"1"})").fault,
            "invalid type: string \"1\", expected i64 at line 1 column 17");
  // A value left out of a positional pledge shifts the rest until a kind does not fit.
  EXPECT_EQ(run(deserialize_PledgeRow, R"(["p","m","f",500,"2026-01-01",null,"c","u"])").fault,
            "invalid type: integer `500`, expected a string at line 1 column 16");
  EXPECT_EQ(run(deserialize_AuditRow, R"(["a","g","CREATE","x",{"amount_cents":1},"c"])").fault,
            "invalid type: map, expected a string at line 1 column 22");
}

TEST(BackupRecords, ListsKeepFileOrderAndDropRowsOnAFault) {
  const auto funds = run(deserialize_FundRow_list, R"( [ ["b","B",2] , {"name":"A","id":"a","sort_order":-1} ] )");
  ASSERT_EQ(funds.fault, "");
  EXPECT_EQ(funds.value, (std::vector<FundRow>{{"b", "B", 2}, {"a", "A", -1}}));
  EXPECT_TRUE(run(deserialize_FundRow_list, "[]").value.empty());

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
    const auto r = run(deserialize_FundRow_list, c.input);
    EXPECT_EQ(r.fault, c.want) << c.input;
    EXPECT_TRUE(r.value.empty()) << c.input;
  }
}

TEST(BackupRecords, KeyMatchersCompareNamesByteForByte) {
  EXPECT_EQ(match_DesktopBackup_field("format"), 0u);
  EXPECT_EQ(match_DesktopBackup_field("data"), 5u);
  EXPECT_EQ(match_BackupData_field("contribution_audit"), 5u);
  EXPECT_EQ(match_HouseholdRow_field("updated_at"), 3u);
  EXPECT_EQ(match_MemberRow_field("active"), 6u);
  EXPECT_EQ(match_FundRow_field("sort_order"), 2u);
  EXPECT_EQ(match_PledgeRow_field("end_date"), 6u);
  EXPECT_EQ(match_ContributionRow_field("void_reason"), 10u);
  EXPECT_EQ(match_AuditRow_field("detail_json"), 4u);
  for (std::string_view key : {"ID", "Id", "id ", "", "active\0"}) EXPECT_EQ(match_HouseholdRow_field(key), 4u) << key;
  EXPECT_EQ(match_ContributionRow_field("Status"), 13u);
  EXPECT_EQ(match_BackupData_field("households"), 0u);
}

TEST(BackupRecords, DescriptionsAgreeWithTheRecords) {
  EXPECT_EQ(desktop_backup_record().fields.size(), 6u);
  EXPECT_EQ(backup_data_record().fields.size(), 6u);
  EXPECT_EQ(household_row_record().fields.size(), 4u);
  EXPECT_EQ(member_row_record().fields.size(), 9u);
  EXPECT_EQ(fund_row_record().fields.size(), 3u);
  EXPECT_EQ(pledge_row_record().fields.size(), 9u);
  EXPECT_EQ(contribution_row_record().fields.size(), 13u);
  EXPECT_EQ(audit_row_record().fields.size(), 6u);
  auto required = [](const auto& record) {
    std::size_t n = 0;
    for (const auto& f : record.fields) n += f.required ? 1 : 0;
    return n;
  };
  EXPECT_EQ(required(member_row_record()), 6u);
  EXPECT_EQ(required(pledge_row_record()), 8u);
  EXPECT_EQ(required(contribution_row_record()), 9u);
  EXPECT_EQ(required(desktop_backup_record()), 6u);
  EXPECT_EQ(member_row_record().fields[6].kind, json::FieldKind::Boolean);
  EXPECT_EQ(desktop_backup_record().fields[1].kind, json::FieldKind::UInt32);
  EXPECT_EQ(desktop_backup_record().fields[5].kind, json::FieldKind::Record);
  EXPECT_EQ(backup_data_record().fields[0].kind, json::FieldKind::List);
}

}  // namespace
}  // namespace awf::backup
