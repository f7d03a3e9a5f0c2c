#pragma once
// Members with their posted giving totals; created active, updated column for column.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/app_state.hpp"
#include "core/result.hpp"
#include "json/record_fields.hpp"

namespace awf::commands {

// The list query, exposed so its plan can be checked.
extern const char* const kListMembers;

struct MemberView {
  std::string id;
  std::optional<std::string> household_id;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  bool active = true;
  std::int64_t giving_total_cents = 0;
};
void to_json(nlohmann::ordered_json& j, const MemberView& member);
// The same fields in the same order, from which a list of members is written into its reply.
constexpr auto record_fields(std::type_identity<MemberView>) {
  using M = MemberView;
  return json::describe<M>("MemberView", json::field<&M::id>("id"), json::field<&M::household_id>("household_id"),
                           json::field<&M::first_name>("first_name"), json::field<&M::last_name>("last_name"),
                           json::field<&M::email>("email"), json::field<&M::phone>("phone"),
                           json::field<&M::active>("active"),
                           json::field<&M::giving_total_cents>("giving_total_cents"));
}

Result<std::vector<MemberView>> list_members(AppState& state);

Result<MemberView> create_member(AppState& state, const std::string& first_name, const std::string& last_name,
                                 const std::optional<std::string>& household_id,
                                 const std::optional<std::string>& email, const std::optional<std::string>& phone);

// Overwrites every named column: an absent household, email or phone clears it. An id that
// matches no member changes nothing and still succeeds.
Status update_member(AppState& state, const std::string& id, const std::string& first_name,
                     const std::string& last_name, const std::optional<std::string>& household_id,
                     const std::optional<std::string>& email, const std::optional<std::string>& phone, bool active);

}  // namespace awf::commands
