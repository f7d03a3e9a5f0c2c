#pragma once
// Members with their posted giving totals; created active, updated column for column.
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
// The list query's columns and the reply's keys, in this order.
constexpr auto record_fields(std::type_identity<MemberView>) {
  using M = MemberView;
  return core::describe<M>("MemberView", core::field<&M::id>("id"), core::field<&M::household_id>("household_id"),
                           core::field<&M::first_name>("first_name"), core::field<&M::last_name>("last_name"),
                           core::field<&M::email>("email"), core::field<&M::phone>("phone"),
                           core::field<&M::active>("active"),
                           core::field<&M::giving_total_cents>("giving_total_cents"));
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
