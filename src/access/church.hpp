#pragma once
// The church profile, the admin PIN and the session: the four commands behind the first screen.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "core/result.hpp"

namespace awf::access {

struct BootstrapState {
  bool church_configured = false;
  std::optional<std::string> church_name;
  bool session_unlocked = false;
  std::string db_path;
};
void to_json(nlohmann::ordered_json& j, const BootstrapState& s);

inline constexpr std::int64_t kUnlockSeconds = 28800;

Status setup_church(AppState& state, const std::string& name, const std::string& admin_pin);
Status unlock_session(AppState& state, const std::string& admin_pin);
Status lock_session(AppState& state);
Result<BootstrapState> get_bootstrap_state(AppState& state);

}  // namespace awf::access
