#pragma once
// The plain backup document's family of readers: one reader and one key matcher per record
// and one list reader per row record, all built from the generic record reader. Each works on
// text and on byte input alike; the cursor knows which it reads.
#include <cstddef>
#include <string_view>
#include <vector>

#include "backup/document.hpp"
#include "backup/json_cursor.hpp"
#include "backup/record_reader.hpp"

namespace awf::backup {

const RecordDescription<DesktopBackup>& desktop_backup_record();
const RecordDescription<BackupData>& backup_data_record();
const RecordDescription<HouseholdRow>& household_row_record();
const RecordDescription<MemberRow>& member_row_record();
const RecordDescription<FundRow>& fund_row_record();
const RecordDescription<PledgeRow>& pledge_row_record();
const RecordDescription<ContributionRow>& contribution_row_record();
const RecordDescription<AuditRow>& audit_row_record();

// Readers: the cursor stands before a value (whitespace allowed); on success it stands just
// after the record's closing bracket or brace. On false the cursor holds the fault.
bool deserialize_DesktopBackup(JsonCursor& cur, DesktopBackup& out);
bool deserialize_BackupData(JsonCursor& cur, BackupData& out);
bool deserialize_HouseholdRow(JsonCursor& cur, HouseholdRow& out);
bool deserialize_MemberRow(JsonCursor& cur, MemberRow& out);
bool deserialize_FundRow(JsonCursor& cur, FundRow& out);
bool deserialize_PledgeRow(JsonCursor& cur, PledgeRow& out);
bool deserialize_ContributionRow(JsonCursor& cur, ContributionRow& out);
bool deserialize_AuditRow(JsonCursor& cur, AuditRow& out);

bool deserialize_HouseholdRow_list(JsonCursor& cur, std::vector<HouseholdRow>& out);
bool deserialize_MemberRow_list(JsonCursor& cur, std::vector<MemberRow>& out);
bool deserialize_FundRow_list(JsonCursor& cur, std::vector<FundRow>& out);
bool deserialize_PledgeRow_list(JsonCursor& cur, std::vector<PledgeRow>& out);
bool deserialize_ContributionRow_list(JsonCursor& cur, std::vector<ContributionRow>& out);
bool deserialize_AuditRow_list(JsonCursor& cur, std::vector<AuditRow>& out);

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
