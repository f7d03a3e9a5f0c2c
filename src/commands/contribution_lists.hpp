#pragma once
// The latest gifts (both statuses) and the latest audit entries, newest first.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/app_state.hpp"
#include "core/record_value.hpp"
#include "core/result.hpp"

namespace awf::commands {

// The gift list and audit list queries, shared with the benchmarks' baseline.
extern const char* const kListContributions;
extern const char* const kListAudit;

struct ContributionView {
  std::string id;
  std::string member_id;
  std::string member_name;
  std::string fund_id;
  std::string fund_name;
  std::optional<std::string> pledge_id;
  std::int64_t amount_cents = 0;
  std::string gift_date;
  std::string method;
  std::optional<std::string> memo;
  std::string status;
};
// The list query's columns and the reply's keys, in this order.
constexpr auto record_fields(std::type_identity<ContributionView>) {
  using C = ContributionView;
  return core::describe<C>("ContributionView", core::field<&C::id>("id"), core::field<&C::member_id>("member_id"),
                           core::field<&C::member_name>("member_name"), core::field<&C::fund_id>("fund_id"),
                           core::field<&C::fund_name>("fund_name"), core::field<&C::pledge_id>("pledge_id"),
                           core::field<&C::amount_cents>("amount_cents"), core::field<&C::gift_date>("gift_date"),
                           core::field<&C::method>("method"), core::field<&C::memo>("memo"),
                           core::field<&C::status>("status"));
}

struct AuditEntry {
  std::string id;
  std::string contribution_id;
  std::string action;
  std::string actor;
  std::string created_at;
};
constexpr auto record_fields(std::type_identity<AuditEntry>) {
  using A = AuditEntry;
  return core::describe<A>("AuditEntry", core::field<&A::id>("id"), core::field<&A::contribution_id>("contribution_id"),
                           core::field<&A::action>("action"), core::field<&A::actor>("actor"),
                           core::field<&A::created_at>("created_at"));
}

inline constexpr std::int64_t kDefaultContributionLimit = 200;
inline constexpr std::int64_t kDefaultAuditLimit = 50;

// The limit follows SQLite's LIMIT: 0 gives nothing, a negative limit gives every row.
Result<std::vector<ContributionView>> list_contributions(AppState& state, std::optional<std::int64_t> limit);
Result<std::vector<AuditEntry>> list_contribution_audit(AppState& state, std::optional<std::int64_t> limit);

}  // namespace awf::commands
