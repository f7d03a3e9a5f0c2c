#pragma once
// The plain backup document's records: column-for-column copies of the six data tables.
// Optional fields are absent exactly when their column is NULL.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace awf::backup {

inline constexpr const char* kBackupFormat = "amberwickfold-desktop-backup";
inline constexpr std::uint32_t kBackupVersion = 1;

struct HouseholdRow {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  bool operator==(const HouseholdRow&) const = default;
};

struct MemberRow {
  std::string id;
  std::optional<std::string> household_id;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  bool active = true;
  std::string created_at;
  std::string updated_at;
  bool operator==(const MemberRow&) const = default;
};

struct FundRow {
  std::string id;
  std::string name;
  std::int64_t sort_order = 0;
  bool operator==(const FundRow&) const = default;
};

struct PledgeRow {
  std::string id;
  std::string member_id;
  std::string fund_id;
  std::string label;
  std::int64_t target_cents = 0;
  std::string start_date;
  std::optional<std::string> end_date;
  std::string created_at;
  std::string updated_at;
  bool operator==(const PledgeRow&) const = default;
};

struct ContributionRow {
  std::string id;
  std::string member_id;
  std::string fund_id;
  std::optional<std::string> pledge_id;
  std::int64_t amount_cents = 0;
  std::string gift_date;
  std::string method;
  std::optional<std::string> memo;
  std::string status;
  std::optional<std::string> voided_at;
  std::optional<std::string> void_reason;
  std::string created_at;
  std::string updated_at;
  bool operator==(const ContributionRow&) const = default;
};

struct AuditRow {
  std::string id;
  std::string contribution_id;
  std::string action;
  std::string actor;
  std::string detail_json;
  std::string created_at;
  bool operator==(const AuditRow&) const = default;
};

struct BackupData {
  std::vector<HouseholdRow> households;
  std::vector<MemberRow> members;
  std::vector<FundRow> funds;
  std::vector<PledgeRow> pledges;
  std::vector<ContributionRow> contributions;
  std::vector<AuditRow> contribution_audit;
  bool operator==(const BackupData&) const = default;
};

struct DesktopBackup {
  std::string format;
  std::uint32_t version = 0;
  std::string exported_at;
  std::string church_name;
  std::string checksum_sha256;
  BackupData data;
  bool operator==(const DesktopBackup&) const = default;
};

}  // namespace awf::backup
