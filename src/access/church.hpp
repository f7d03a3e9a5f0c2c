/*
 * Declares the first-screen commands and the BootstrapState record they report, with its members
 * described by name through record_fields.
 */
#pragma once
// The church profile, the admin PIN and the session: the four commands behind the first screen.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

#include "app/app_state.hpp"
#include "core/record_value.hpp"
#include "core/result.hpp"

namespace awf::access {

// church_name is set only when the profile row exists; db_path is the path AppState was opened
// with.
struct BootstrapState {
  bool church_configured = false;
  std::optional<std::string> church_name;
  bool session_unlocked = false;
  std::string db_path;
};
// Each string here is the name its member is described under; keep the strings in step with the
// members.
constexpr auto record_fields(std::type_identity<BootstrapState>) {
  using B = BootstrapState;
  return core::describe<B>("BootstrapState", core::field<&B::church_configured>("church_configured"),
                           core::field<&B::church_name>("church_name"),
                           core::field<&B::session_unlocked>("session_unlocked"), core::field<&B::db_path>("db_path"));
}

// Length of one unlock: 28800 seconds is 8 hours.
inline constexpr std::int64_t kUnlockSeconds = 28800;

Status setup_church(AppState& state, const std::string& name, const std::string& admin_pin);
Status unlock_session(AppState& state, const std::string& admin_pin);
Status lock_session(AppState& state);
Result<BootstrapState> get_bootstrap_state(AppState& state);

}  // namespace awf::access
