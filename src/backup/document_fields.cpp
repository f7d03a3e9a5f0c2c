/*
 * Holds the json layer's compile-time description of the backup document. Each record has an array
 * of member-pointer and key entries and a json::RecordDescription built from it; the data
 * description nests the six row descriptions, and the document description nests the data. The
 * public functions only select a description and pass it to json::read_record, json::read_list or
 * json::match_field, so every reader, list reader and key matcher for a record agrees on one key
 * set and one order. Parsing state lives in the json::JsonCursor each call receives.
 */
#include "backup/document_fields.hpp"

#include <array>

namespace awf::backup {
namespace {

// Keys here must equal the document's keys byte for byte, since matching is case-sensitive; each
// entry's position is the index its key matches to.
constexpr std::array kHouseholdFields{
    json::field<&HouseholdRow::id>("id"),
    json::field<&HouseholdRow::name>("name"),
    json::field<&HouseholdRow::created_at>("created_at"),
    json::field<&HouseholdRow::updated_at>("updated_at"),
};
// The two strings describe the record; the second carries the entry count as literal text, written
// by hand rather than taken from the array's size, so it must change with every added or removed
// entry.
constexpr auto kHousehold =
    json::describe_record("struct HouseholdRow", "struct HouseholdRow with 4 elements", kHouseholdFields);

constexpr std::array kMemberFields{
    json::field<&MemberRow::id>("id"),
    json::field<&MemberRow::household_id>("household_id"),
    json::field<&MemberRow::first_name>("first_name"),
    json::field<&MemberRow::last_name>("last_name"),
    json::field<&MemberRow::email>("email"),
    json::field<&MemberRow::phone>("phone"),
    json::field<&MemberRow::active>("active"),
    json::field<&MemberRow::created_at>("created_at"),
    json::field<&MemberRow::updated_at>("updated_at"),
};
constexpr auto kMember = json::describe_record("struct MemberRow", "struct MemberRow with 9 elements", kMemberFields);

// With three entries, json::match_field(kFund, "sort_order") gives 2 and json::match_field(kFund,
// "order") gives 3, the count meaning no such field.
constexpr std::array kFundFields{
    json::field<&FundRow::id>("id"),
    json::field<&FundRow::name>("name"),
    json::field<&FundRow::sort_order>("sort_order"),
};
constexpr auto kFund = json::describe_record("struct FundRow", "struct FundRow with 3 elements", kFundFields);

constexpr std::array kPledgeFields{
    json::field<&PledgeRow::id>("id"),
    json::field<&PledgeRow::member_id>("member_id"),
    json::field<&PledgeRow::fund_id>("fund_id"),
    json::field<&PledgeRow::label>("label"),
    json::field<&PledgeRow::target_cents>("target_cents"),
    json::field<&PledgeRow::start_date>("start_date"),
    json::field<&PledgeRow::end_date>("end_date"),
    json::field<&PledgeRow::created_at>("created_at"),
    json::field<&PledgeRow::updated_at>("updated_at"),
};
constexpr auto kPledge = json::describe_record("struct PledgeRow", "struct PledgeRow with 9 elements", kPledgeFields);

// Order follows ContributionRow's members: "pledge_id" maps to 3 and "updated_at" to 12, the last
// of 13.
constexpr std::array kContributionFields{
    json::field<&ContributionRow::id>("id"),
    json::field<&ContributionRow::member_id>("member_id"),
    json::field<&ContributionRow::fund_id>("fund_id"),
    json::field<&ContributionRow::pledge_id>("pledge_id"),
    json::field<&ContributionRow::amount_cents>("amount_cents"),
    json::field<&ContributionRow::gift_date>("gift_date"),
    json::field<&ContributionRow::method>("method"),
    json::field<&ContributionRow::memo>("memo"),
    json::field<&ContributionRow::status>("status"),
    json::field<&ContributionRow::voided_at>("voided_at"),
    json::field<&ContributionRow::void_reason>("void_reason"),
    json::field<&ContributionRow::created_at>("created_at"),
    json::field<&ContributionRow::updated_at>("updated_at"),
};
constexpr auto kContribution =
    json::describe_record("struct ContributionRow", "struct ContributionRow with 13 elements", kContributionFields);

constexpr std::array kAuditFields{
    json::field<&AuditRow::id>("id"),
    json::field<&AuditRow::contribution_id>("contribution_id"),
    json::field<&AuditRow::action>("action"),
    json::field<&AuditRow::actor>("actor"),
    json::field<&AuditRow::detail_json>("detail_json"),
    json::field<&AuditRow::created_at>("created_at"),
};
constexpr auto kAudit = json::describe_record("struct AuditRow", "struct AuditRow with 6 elements", kAuditFields);

// json::nested_field takes the row description itself as a template argument, so those
// descriptions must be constexpr and defined earlier in this file; placing kDataFields above them
// would not compile.
constexpr std::array kDataFields{
    json::nested_field<&BackupData::households, kHousehold>("households"),
    json::nested_field<&BackupData::members, kMember>("members"),
    json::nested_field<&BackupData::funds, kFund>("funds"),
    json::nested_field<&BackupData::pledges, kPledge>("pledges"),
    json::nested_field<&BackupData::contributions, kContribution>("contributions"),
    json::nested_field<&BackupData::contribution_audit, kAudit>("contribution_audit"),
};
constexpr auto kData = json::describe_record("struct BackupData", "struct BackupData with 6 elements", kDataFields);

// The header fields are plain entries; only "data" nests, so a whole-document read goes from
// kDocument to kData and then to each row description.
constexpr std::array kDocumentFields{
    json::field<&DesktopBackup::format>("format"),
    json::field<&DesktopBackup::version>("version"),
    json::field<&DesktopBackup::exported_at>("exported_at"),
    json::field<&DesktopBackup::church_name>("church_name"),
    json::field<&DesktopBackup::checksum_sha256>("checksum_sha256"),
    json::nested_field<&DesktopBackup::data, kData>("data"),
};
constexpr auto kDocument =
    json::describe_record("struct DesktopBackup", "struct DesktopBackup with 6 elements", kDocumentFields);

}  // namespace

// Returning references to the file-local constexpr descriptions lets other files use them without
// copying; static storage keeps each reference valid for the life of the program.
const json::RecordDescription<DesktopBackup>& desktop_backup_record() { return kDocument; }
const json::RecordDescription<BackupData>& backup_data_record() { return kData; }
const json::RecordDescription<HouseholdRow>& household_row_record() { return kHousehold; }
const json::RecordDescription<MemberRow>& member_row_record() { return kMember; }
const json::RecordDescription<FundRow>& fund_row_record() { return kFund; }
const json::RecordDescription<PledgeRow>& pledge_row_record() { return kPledge; }
const json::RecordDescription<ContributionRow>& contribution_row_record() { return kContribution; }
const json::RecordDescription<AuditRow>& audit_row_record() { return kAudit; }

// json::read_record drives the cursor through one object using the given description; the document
// reader needs no row readers of its own, because kDocument already reaches the rows through
// kData.
bool deserialize_DesktopBackup(json::JsonCursor& cur, DesktopBackup& out) { return json::read_record(cur, kDocument, out); }
bool deserialize_BackupData(json::JsonCursor& cur, BackupData& out) { return json::read_record(cur, kData, out); }
bool deserialize_HouseholdRow(json::JsonCursor& cur, HouseholdRow& out) { return json::read_record(cur, kHousehold, out); }
bool deserialize_MemberRow(json::JsonCursor& cur, MemberRow& out) { return json::read_record(cur, kMember, out); }
bool deserialize_FundRow(json::JsonCursor& cur, FundRow& out) { return json::read_record(cur, kFund, out); }
bool deserialize_PledgeRow(json::JsonCursor& cur, PledgeRow& out) { return json::read_record(cur, kPledge, out); }
bool deserialize_ContributionRow(json::JsonCursor& cur, ContributionRow& out) {
  return json::read_record(cur, kContribution, out);
}
bool deserialize_AuditRow(json::JsonCursor& cur, AuditRow& out) { return json::read_record(cur, kAudit, out); }

// There is one list reader per row record, since the data's lists hold only these six kinds of
// row.
bool deserialize_HouseholdRow_list(json::JsonCursor& cur, std::vector<HouseholdRow>& out) {
  return json::read_list(cur, kHousehold, out);
}
bool deserialize_MemberRow_list(json::JsonCursor& cur, std::vector<MemberRow>& out) { return json::read_list(cur, kMember, out); }
bool deserialize_FundRow_list(json::JsonCursor& cur, std::vector<FundRow>& out) { return json::read_list(cur, kFund, out); }
bool deserialize_PledgeRow_list(json::JsonCursor& cur, std::vector<PledgeRow>& out) { return json::read_list(cur, kPledge, out); }
bool deserialize_ContributionRow_list(json::JsonCursor& cur, std::vector<ContributionRow>& out) {
  return json::read_list(cur, kContribution, out);
}
bool deserialize_AuditRow_list(json::JsonCursor& cur, std::vector<AuditRow>& out) { return json::read_list(cur, kAudit, out); }

// Key matchers give an index into the matching description's entries, or that description's entry
// count for an unknown key; match_BackupData_field("funds") gives 2.
std::size_t match_DesktopBackup_field(std::string_view key) { return json::match_field(kDocument, key); }
std::size_t match_BackupData_field(std::string_view key) { return json::match_field(kData, key); }
std::size_t match_HouseholdRow_field(std::string_view key) { return json::match_field(kHousehold, key); }
std::size_t match_MemberRow_field(std::string_view key) { return json::match_field(kMember, key); }
std::size_t match_FundRow_field(std::string_view key) { return json::match_field(kFund, key); }
std::size_t match_PledgeRow_field(std::string_view key) { return json::match_field(kPledge, key); }
std::size_t match_ContributionRow_field(std::string_view key) { return json::match_field(kContribution, key); }
std::size_t match_AuditRow_field(std::string_view key) { return json::match_field(kAudit, key); }

}  // namespace awf::backup
