#pragma once
// The plain backup document's records: column-for-column copies of the six data tables.
// Optional fields are absent exactly when their column is NULL. Each record's fields are listed
// once, beside it, in column order; the reader, the writer, the export's row read and the
// import's statement binding all follow from that list.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "json/record_fields.hpp"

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
constexpr auto record_fields(std::type_identity<HouseholdRow>) {
  return json::describe<HouseholdRow>(
      "HouseholdRow", json::field<&HouseholdRow::id>("id"), json::field<&HouseholdRow::name>("name"),
      json::field<&HouseholdRow::created_at>("created_at"), json::field<&HouseholdRow::updated_at>("updated_at"));
}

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
constexpr auto record_fields(std::type_identity<MemberRow>) {
  return json::describe<MemberRow>(
      "MemberRow", json::field<&MemberRow::id>("id"), json::field<&MemberRow::household_id>("household_id"),
      json::field<&MemberRow::first_name>("first_name"), json::field<&MemberRow::last_name>("last_name"),
      json::field<&MemberRow::email>("email"), json::field<&MemberRow::phone>("phone"),
      json::field<&MemberRow::active>("active"), json::field<&MemberRow::created_at>("created_at"),
      json::field<&MemberRow::updated_at>("updated_at"));
}

struct FundRow {
  std::string id;
  std::string name;
  std::int64_t sort_order = 0;
  bool operator==(const FundRow&) const = default;
};
constexpr auto record_fields(std::type_identity<FundRow>) {
  return json::describe<FundRow>("FundRow", json::field<&FundRow::id>("id"), json::field<&FundRow::name>("name"),
                                 json::field<&FundRow::sort_order>("sort_order"));
}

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
constexpr auto record_fields(std::type_identity<PledgeRow>) {
  return json::describe<PledgeRow>(
      "PledgeRow", json::field<&PledgeRow::id>("id"), json::field<&PledgeRow::member_id>("member_id"),
      json::field<&PledgeRow::fund_id>("fund_id"), json::field<&PledgeRow::label>("label"),
      json::field<&PledgeRow::target_cents>("target_cents"), json::field<&PledgeRow::start_date>("start_date"),
      json::field<&PledgeRow::end_date>("end_date"), json::field<&PledgeRow::created_at>("created_at"),
      json::field<&PledgeRow::updated_at>("updated_at"));
}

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
constexpr auto record_fields(std::type_identity<ContributionRow>) {
  return json::describe<ContributionRow>(
      "ContributionRow", json::field<&ContributionRow::id>("id"), json::field<&ContributionRow::member_id>("member_id"),
      json::field<&ContributionRow::fund_id>("fund_id"), json::field<&ContributionRow::pledge_id>("pledge_id"),
      json::field<&ContributionRow::amount_cents>("amount_cents"),
      json::field<&ContributionRow::gift_date>("gift_date"), json::field<&ContributionRow::method>("method"),
      json::field<&ContributionRow::memo>("memo"), json::field<&ContributionRow::status>("status"),
      json::field<&ContributionRow::voided_at>("voided_at"), json::field<&ContributionRow::void_reason>("void_reason"),
      json::field<&ContributionRow::created_at>("created_at"), json::field<&ContributionRow::updated_at>("updated_at"));
}

struct AuditRow {
  std::string id;
  std::string contribution_id;
  std::string action;
  std::string actor;
  std::string detail_json;
  std::string created_at;
  bool operator==(const AuditRow&) const = default;
};
constexpr auto record_fields(std::type_identity<AuditRow>) {
  return json::describe<AuditRow>(
      "AuditRow", json::field<&AuditRow::id>("id"), json::field<&AuditRow::contribution_id>("contribution_id"),
      json::field<&AuditRow::action>("action"), json::field<&AuditRow::actor>("actor"),
      json::field<&AuditRow::detail_json>("detail_json"), json::field<&AuditRow::created_at>("created_at"));
}

// The six tables' rows, each list a List<Row>: a json::RowStream for one read a row at a time.
template <template <class> class List>
struct BackupTables {
  List<HouseholdRow> households;
  List<MemberRow> members;
  List<FundRow> funds;
  List<PledgeRow> pledges;
  List<ContributionRow> contributions;
  List<AuditRow> contribution_audit;
  bool operator==(const BackupTables&) const = default;
};
template <template <class> class List>
constexpr auto record_fields(std::type_identity<BackupTables<List>>) {
  using T = BackupTables<List>;
  return json::describe<T>("BackupData", json::field<&T::households>("households"), json::field<&T::members>("members"),
                           json::field<&T::funds>("funds"), json::field<&T::pledges>("pledges"),
                           json::field<&T::contributions>("contributions"),
                           json::field<&T::contribution_audit>("contribution_audit"));
}

template <class Data>
struct BackupDocument {
  std::string format;
  std::uint32_t version = 0;
  std::string exported_at;
  std::string church_name;
  std::string checksum_sha256;
  Data data;
  bool operator==(const BackupDocument&) const = default;
};
template <class Data>
constexpr auto record_fields(std::type_identity<BackupDocument<Data>>) {
  using T = BackupDocument<Data>;
  return json::describe<T>("DesktopBackup", json::field<&T::format>("format"), json::field<&T::version>("version"),
                           json::field<&T::exported_at>("exported_at"), json::field<&T::church_name>("church_name"),
                           json::field<&T::checksum_sha256>("checksum_sha256"), json::field<&T::data>("data"));
}

}  // namespace awf::backup
