#pragma once
// The session gate and the session test.
#include <string>

#include "app/app_state.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"

namespace awf::access {

inline constexpr const char* kLockedText = "Unlock with your admin PIN to make changes.";

// True while `unlocked` is set and `now` is not later than `unlocked_until` (if any).
bool session_is_unlocked(const SessionState& session, core::Instant now);

// The gate every changing command passes first: takes the database lock, then the session
// lock, tests the session and releases both. Returns the session actor ("admin").
// Called with no lock held.
Result<std::string> require_unlocked(AppState& state);

}  // namespace awf::access
