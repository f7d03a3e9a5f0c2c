#pragma once
// The latest gifts (both statuses) and the latest audit entries, newest first.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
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
void to_json(nlohmann::ordered_json& j, const ContributionView& gift);

struct AuditEntry {
  std::string id;
  std::string contribution_id;
  std::string action;
  std::string actor;
  std::string created_at;
};
void to_json(nlohmann::ordered_json& j, const AuditEntry& entry);

inline constexpr std::int64_t kDefaultContributionLimit = 200;
inline constexpr std::int64_t kDefaultAuditLimit = 50;

// The limit follows SQLite's LIMIT: 0 gives nothing, a negative limit gives every row.
Result<std::vector<ContributionView>> list_contributions(AppState& state, std::optional<std::int64_t> limit);
Result<std::vector<AuditEntry>> list_contribution_audit(AppState& state, std::optional<std::int64_t> limit);

}  // namespace awf::commands
