/*
 * Declares the backup document's record types as plain structs: one per data table, plus the data
 * container and the document header. Each struct is paired with a constexpr record_fields overload
 * that lists member pointers and their keys in column order through core::describe. The container
 * and the document are templates over how rows are held, so the same field lists describe a
 * document held whole in vectors and one streamed row by row. BackupData and DesktopBackup name
 * the whole-document forms, and every struct defaults its equality to compare each member.
 */
#pragma once
// The plain backup document's records: column-for-column copies of the six data tables.
// Optional fields are absent exactly when their column is NULL. Each record's fields are listed
// once, beside it, in column order; the reader, the writer, the export's row read and the
// import's statement binding all follow from that list.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/record_fields.hpp"

namespace awf::backup {

// These are the values a document's format and version fields carry; kBackupVersion is unsigned
// 32-bit, the same type as BackupDocument::version.
inline constexpr const char* kBackupFormat = "amberwickfold-desktop-backup";
inline constexpr std::uint32_t kBackupVersion = 1;

struct HouseholdRow {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  bool operator==(const HouseholdRow&) const = default;
};
// Taking a std::type_identity tag lets this overload be picked by type alone, without building a
// HouseholdRow object.
constexpr auto record_fields(std::type_identity<HouseholdRow>) {
  return core::describe<HouseholdRow>(
      "HouseholdRow", core::field<&HouseholdRow::id>("id"), core::field<&HouseholdRow::name>("name"),
      core::field<&HouseholdRow::created_at>("created_at"), core::field<&HouseholdRow::updated_at>("updated_at"));
}

struct MemberRow {
  std::string id;
  // An empty string here is a present value and compares unequal to an absent one under the
  // defaulted ==.
  std::optional<std::string> household_id;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  // Defaults to true, so a MemberRow built without setting it counts as active.
  bool active = true;
  std::string created_at;
  std::string updated_at;
  bool operator==(const MemberRow&) const = default;
};
constexpr auto record_fields(std::type_identity<MemberRow>) {
  return core::describe<MemberRow>(
      "MemberRow", core::field<&MemberRow::id>("id"), core::field<&MemberRow::household_id>("household_id"),
      core::field<&MemberRow::first_name>("first_name"), core::field<&MemberRow::last_name>("last_name"),
      core::field<&MemberRow::email>("email"), core::field<&MemberRow::phone>("phone"),
      core::field<&MemberRow::active>("active"), core::field<&MemberRow::created_at>("created_at"),
      core::field<&MemberRow::updated_at>("updated_at"));
}

struct FundRow {
  std::string id;
  std::string name;
  std::int64_t sort_order = 0;
  bool operator==(const FundRow&) const = default;
};
constexpr auto record_fields(std::type_identity<FundRow>) {
  return core::describe<FundRow>("FundRow", core::field<&FundRow::id>("id"), core::field<&FundRow::name>("name"),
                                 core::field<&FundRow::sort_order>("sort_order"));
}

struct PledgeRow {
  std::string id;
  std::string member_id;
  std::string fund_id;
  std::string label;
  // Amounts are whole cents in a signed 64-bit integer, so 12.50 is 1250 and no fraction can be
  // stored.
  std::int64_t target_cents = 0;
  std::string start_date;
  std::optional<std::string> end_date;
  std::string created_at;
  std::string updated_at;
  bool operator==(const PledgeRow&) const = default;
};
constexpr auto record_fields(std::type_identity<PledgeRow>) {
  return core::describe<PledgeRow>(
      "PledgeRow", core::field<&PledgeRow::id>("id"), core::field<&PledgeRow::member_id>("member_id"),
      core::field<&PledgeRow::fund_id>("fund_id"), core::field<&PledgeRow::label>("label"),
      core::field<&PledgeRow::target_cents>("target_cents"), core::field<&PledgeRow::start_date>("start_date"),
      core::field<&PledgeRow::end_date>("end_date"), core::field<&PledgeRow::created_at>("created_at"),
      core::field<&PledgeRow::updated_at>("updated_at"));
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
  return core::describe<ContributionRow>(
      "ContributionRow", core::field<&ContributionRow::id>("id"), core::field<&ContributionRow::member_id>("member_id"),
      core::field<&ContributionRow::fund_id>("fund_id"), core::field<&ContributionRow::pledge_id>("pledge_id"),
      core::field<&ContributionRow::amount_cents>("amount_cents"),
      core::field<&ContributionRow::gift_date>("gift_date"), core::field<&ContributionRow::method>("method"),
      core::field<&ContributionRow::memo>("memo"), core::field<&ContributionRow::status>("status"),
      core::field<&ContributionRow::voided_at>("voided_at"), core::field<&ContributionRow::void_reason>("void_reason"),
      core::field<&ContributionRow::created_at>("created_at"), core::field<&ContributionRow::updated_at>("updated_at"));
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
  return core::describe<AuditRow>(
      "AuditRow", core::field<&AuditRow::id>("id"), core::field<&AuditRow::contribution_id>("contribution_id"),
      core::field<&AuditRow::action>("action"), core::field<&AuditRow::actor>("actor"),
      core::field<&AuditRow::detail_json>("detail_json"), core::field<&AuditRow::created_at>("created_at"));
}

// The six tables' rows, each list a List<Row>: a std::vector for a document held whole, a
// json::RowStream for one read a row at a time.
template <template <class> class List>
struct BackupTables {
  List<HouseholdRow> households;
  List<MemberRow> members;
  List<FundRow> funds;
  List<PledgeRow> pledges;
  List<ContributionRow> contributions;
  List<AuditRow> contribution_audit;
  // The defaulted == needs List<Row> itself to support ==, which std::vector does for rows that
  // have ==.
  bool operator==(const BackupTables&) const = default;
};
// Named "BackupData" for every List, so the vector form and the streamed form share one name and
// one key set.
template <template <class> class List>
constexpr auto record_fields(std::type_identity<BackupTables<List>>) {
  using T = BackupTables<List>;
  return core::describe<T>("BackupData", core::field<&T::households>("households"), core::field<&T::members>("members"),
                           core::field<&T::funds>("funds"), core::field<&T::pledges>("pledges"),
                           core::field<&T::contributions>("contributions"),
                           core::field<&T::contribution_audit>("contribution_audit"));
}

// An alias with exactly one type parameter, fitting the template<class> class List slot of
// BackupTables.
template <class Row>
using RowVector = std::vector<Row>;
using BackupData = BackupTables<RowVector>;

// Header fields come before the data; the template leaves the data's form open, and DesktopBackup
// fixes it to BackupData.
template <class Data>
struct BackupDocument {
  std::string format;
  // Defaults to 0, not kBackupVersion, so a document built by hand must set its version
  // explicitly.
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
  // Like BackupTables, named "DesktopBackup" whatever Data is; "data" is the only field whose
  // value is itself a record.
  return core::describe<T>("DesktopBackup", core::field<&T::format>("format"), core::field<&T::version>("version"),
                           core::field<&T::exported_at>("exported_at"), core::field<&T::church_name>("church_name"),
                           core::field<&T::checksum_sha256>("checksum_sha256"), core::field<&T::data>("data"));
}

using DesktopBackup = BackupDocument<BackupData>;

}  // namespace awf::backup
