/*
 * Defines, once and at compile time, the field tables that the generic record reader walks for the
 * backup document and each of its records. Accessors, readers, list readers and key matchers all
 * forward to read_record, read_list or match_field with the matching table. Each row table pairs a
 * member pointer with its key. The data table nests the six row tables, and the document table
 * nests the data table, so a document read descends through them in that order. No state is kept
 * between calls; the cursor carries all progress and faults.
 */
#include "backup/backup_records.hpp"

#include <array>

namespace awf::backup {
namespace {

// The entries' order is the field order: match_HouseholdRow_field returns an entry's position
// here, so "name" gives 1 and an unknown key gives 4.
constexpr std::array kHouseholdFields{
    field<&HouseholdRow::id>("id"),
    field<&HouseholdRow::name>("name"),
    field<&HouseholdRow::created_at>("created_at"),
    field<&HouseholdRow::updated_at>("updated_at"),
};
// The count in the second description is written by hand, not taken from the array, so adding or
// removing an entry means changing that text too.
constexpr auto kHousehold =
    describe_record("struct HouseholdRow", "struct HouseholdRow with 4 elements", kHouseholdFields);

// Entries name only the member and its key; the member pointer itself carries the member's type,
// whether string, optional string or bool.
constexpr std::array kMemberFields{
    field<&MemberRow::id>("id"),
    field<&MemberRow::household_id>("household_id"),
    field<&MemberRow::first_name>("first_name"),
    field<&MemberRow::last_name>("last_name"),
    field<&MemberRow::email>("email"),
    field<&MemberRow::phone>("phone"),
    field<&MemberRow::active>("active"),
    field<&MemberRow::created_at>("created_at"),
    field<&MemberRow::updated_at>("updated_at"),
};
constexpr auto kMember = describe_record("struct MemberRow", "struct MemberRow with 9 elements", kMemberFields);

constexpr std::array kFundFields{
    field<&FundRow::id>("id"),
    field<&FundRow::name>("name"),
    field<&FundRow::sort_order>("sort_order"),
};
constexpr auto kFund = describe_record("struct FundRow", "struct FundRow with 3 elements", kFundFields);

constexpr std::array kPledgeFields{
    field<&PledgeRow::id>("id"),
    field<&PledgeRow::member_id>("member_id"),
    field<&PledgeRow::fund_id>("fund_id"),
    field<&PledgeRow::label>("label"),
    field<&PledgeRow::target_cents>("target_cents"),
    field<&PledgeRow::start_date>("start_date"),
    field<&PledgeRow::end_date>("end_date"),
    field<&PledgeRow::created_at>("created_at"),
    field<&PledgeRow::updated_at>("updated_at"),
};
constexpr auto kPledge = describe_record("struct PledgeRow", "struct PledgeRow with 9 elements", kPledgeFields);

// Thirteen entries, matching the count written into kContribution's description:
// match_ContributionRow_field("status") returns 8, and any key outside them returns 13.
constexpr std::array kContributionFields{
    field<&ContributionRow::id>("id"),
    field<&ContributionRow::member_id>("member_id"),
    field<&ContributionRow::fund_id>("fund_id"),
    field<&ContributionRow::pledge_id>("pledge_id"),
    field<&ContributionRow::amount_cents>("amount_cents"),
    field<&ContributionRow::gift_date>("gift_date"),
    field<&ContributionRow::method>("method"),
    field<&ContributionRow::memo>("memo"),
    field<&ContributionRow::status>("status"),
    field<&ContributionRow::voided_at>("voided_at"),
    field<&ContributionRow::void_reason>("void_reason"),
    field<&ContributionRow::created_at>("created_at"),
    field<&ContributionRow::updated_at>("updated_at"),
};
constexpr auto kContribution =
    describe_record("struct ContributionRow", "struct ContributionRow with 13 elements", kContributionFields);

constexpr std::array kAuditFields{
    field<&AuditRow::id>("id"),
    field<&AuditRow::contribution_id>("contribution_id"),
    field<&AuditRow::action>("action"),
    field<&AuditRow::actor>("actor"),
    field<&AuditRow::detail_json>("detail_json"),
    field<&AuditRow::created_at>("created_at"),
};
constexpr auto kAudit = describe_record("struct AuditRow", "struct AuditRow with 6 elements", kAuditFields);

// Each nested entry takes a row table as a template argument, so all six row tables must be
// defined above this one. The entries' order also fixes what match_BackupData_field returns, from
// households at 0 to contribution_audit at 5.
constexpr std::array kDataFields{
    nested_field<&BackupData::households, kHousehold>("households"),
    nested_field<&BackupData::members, kMember>("members"),
    nested_field<&BackupData::funds, kFund>("funds"),
    nested_field<&BackupData::pledges, kPledge>("pledges"),
    nested_field<&BackupData::contributions, kContribution>("contributions"),
    nested_field<&BackupData::contribution_audit, kAudit>("contribution_audit"),
};
constexpr auto kData = describe_record("struct BackupData", "struct BackupData with 6 elements", kDataFields);

// The five header fields come before the nested data table, which itself nests every row table, so
// kData must already be defined here.
constexpr std::array kDocumentFields{
    field<&DesktopBackup::format>("format"),
    field<&DesktopBackup::version>("version"),
    field<&DesktopBackup::exported_at>("exported_at"),
    field<&DesktopBackup::church_name>("church_name"),
    field<&DesktopBackup::checksum_sha256>("checksum_sha256"),
    nested_field<&DesktopBackup::data, kData>("data"),
};
constexpr auto kDocument =
    describe_record("struct DesktopBackup", "struct DesktopBackup with 6 elements", kDocumentFields);

}  // namespace

// Each accessor returns a reference to a constexpr table with static storage, so the reference
// stays valid for the whole run and lets other files reach tables the anonymous namespace
// otherwise hides.
const RecordDescription<DesktopBackup>& desktop_backup_record() { return kDocument; }
const RecordDescription<BackupData>& backup_data_record() { return kData; }
const RecordDescription<HouseholdRow>& household_row_record() { return kHousehold; }
const RecordDescription<MemberRow>& member_row_record() { return kMember; }
const RecordDescription<FundRow>& fund_row_record() { return kFund; }
const RecordDescription<PledgeRow>& pledge_row_record() { return kPledge; }
const RecordDescription<ContributionRow>& contribution_row_record() { return kContribution; }
const RecordDescription<AuditRow>& audit_row_record() { return kAudit; }

// Every reader passes its own table to read_record; the document reader reaches the row tables
// only through kData's nested entries, not through the row readers below.
bool deserialize_DesktopBackup(JsonCursor& cur, DesktopBackup& out) { return read_record(cur, kDocument, out); }
bool deserialize_BackupData(JsonCursor& cur, BackupData& out) { return read_record(cur, kData, out); }
bool deserialize_HouseholdRow(JsonCursor& cur, HouseholdRow& out) { return read_record(cur, kHousehold, out); }
bool deserialize_MemberRow(JsonCursor& cur, MemberRow& out) { return read_record(cur, kMember, out); }
bool deserialize_FundRow(JsonCursor& cur, FundRow& out) { return read_record(cur, kFund, out); }
bool deserialize_PledgeRow(JsonCursor& cur, PledgeRow& out) { return read_record(cur, kPledge, out); }
bool deserialize_ContributionRow(JsonCursor& cur, ContributionRow& out) {
  return read_record(cur, kContribution, out);
}
bool deserialize_AuditRow(JsonCursor& cur, AuditRow& out) { return read_record(cur, kAudit, out); }

// List readers exist only for the six row records, the element types of the data table's lists;
// there is none for the document or the data.
bool deserialize_HouseholdRow_list(JsonCursor& cur, std::vector<HouseholdRow>& out) {
  return read_list(cur, kHousehold, out);
}
bool deserialize_MemberRow_list(JsonCursor& cur, std::vector<MemberRow>& out) { return read_list(cur, kMember, out); }
bool deserialize_FundRow_list(JsonCursor& cur, std::vector<FundRow>& out) { return read_list(cur, kFund, out); }
bool deserialize_PledgeRow_list(JsonCursor& cur, std::vector<PledgeRow>& out) { return read_list(cur, kPledge, out); }
bool deserialize_ContributionRow_list(JsonCursor& cur, std::vector<ContributionRow>& out) {
  return read_list(cur, kContribution, out);
}
bool deserialize_AuditRow_list(JsonCursor& cur, std::vector<AuditRow>& out) { return read_list(cur, kAudit, out); }

// Example: match_DesktopBackup_field("data") returns 5, the last entry of kDocumentFields, while
// "Data" returns 6, the field count, since keys compare case-sensitively.
std::size_t match_DesktopBackup_field(std::string_view key) { return match_field(kDocument, key); }
std::size_t match_BackupData_field(std::string_view key) { return match_field(kData, key); }
std::size_t match_HouseholdRow_field(std::string_view key) { return match_field(kHousehold, key); }
std::size_t match_MemberRow_field(std::string_view key) { return match_field(kMember, key); }
std::size_t match_FundRow_field(std::string_view key) { return match_field(kFund, key); }
std::size_t match_PledgeRow_field(std::string_view key) { return match_field(kPledge, key); }
std::size_t match_ContributionRow_field(std::string_view key) { return match_field(kContribution, key); }
std::size_t match_AuditRow_field(std::string_view key) { return match_field(kAudit, key); }

}  // namespace awf::backup
