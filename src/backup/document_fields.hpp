#pragma once
// The plain backup document's family of readers: one reader and one key matcher per record
// and one list reader per row record, all built from the generic record reader. Each works on
// text and on byte input alike; the cursor knows which it reads.
#include <cstddef>
#include <string_view>
#include <vector>

#include "backup/document.hpp"
#include "json/cursor.hpp"
#include "json/record_reader.hpp"

namespace awf::backup {

const json::RecordDescription<DesktopBackup>& desktop_backup_record();
const json::RecordDescription<BackupData>& backup_data_record();
const json::RecordDescription<HouseholdRow>& household_row_record();
const json::RecordDescription<MemberRow>& member_row_record();
const json::RecordDescription<FundRow>& fund_row_record();
const json::RecordDescription<PledgeRow>& pledge_row_record();
const json::RecordDescription<ContributionRow>& contribution_row_record();
const json::RecordDescription<AuditRow>& audit_row_record();

// Readers: the cursor stands before a value (whitespace allowed); on success it stands just
// after the record's closing bracket or brace. On false the cursor holds the fault.
bool deserialize_DesktopBackup(json::JsonCursor& cur, DesktopBackup& out);
bool deserialize_BackupData(json::JsonCursor& cur, BackupData& out);
bool deserialize_HouseholdRow(json::JsonCursor& cur, HouseholdRow& out);
bool deserialize_MemberRow(json::JsonCursor& cur, MemberRow& out);
bool deserialize_FundRow(json::JsonCursor& cur, FundRow& out);
bool deserialize_PledgeRow(json::JsonCursor& cur, PledgeRow& out);
bool deserialize_ContributionRow(json::JsonCursor& cur, ContributionRow& out);
bool deserialize_AuditRow(json::JsonCursor& cur, AuditRow& out);

bool deserialize_HouseholdRow_list(json::JsonCursor& cur, std::vector<HouseholdRow>& out);
bool deserialize_MemberRow_list(json::JsonCursor& cur, std::vector<MemberRow>& out);
bool deserialize_FundRow_list(json::JsonCursor& cur, std::vector<FundRow>& out);
bool deserialize_PledgeRow_list(json::JsonCursor& cur, std::vector<PledgeRow>& out);
bool deserialize_ContributionRow_list(json::JsonCursor& cur, std::vector<ContributionRow>& out);
bool deserialize_AuditRow_list(json::JsonCursor& cur, std::vector<AuditRow>& out);

// Key matchers: the field's index in field order, or the field count for a key that is not a
// field (compared byte for byte, case-sensitive).
std::size_t match_DesktopBackup_field(std::string_view key);
std::size_t match_BackupData_field(std::string_view key);
std::size_t match_HouseholdRow_field(std::string_view key);
std::size_t match_MemberRow_field(std::string_view key);
std::size_t match_FundRow_field(std::string_view key);
std::size_t match_PledgeRow_field(std::string_view key);
std::size_t match_ContributionRow_field(std::string_view key);
std::size_t match_AuditRow_field(std::string_view key);

}  // namespace awf::backup
