/*
 * Tests whether the session is unlocked at a given instant, and gates changing commands on that
 * test while holding the database lock and then the session lock.
 */
#include "access/session.hpp"

namespace awf::access {

bool session_is_unlocked(const SessionState& session, core::Instant now) {
  // An unlock with no end time never expires; one with an end is still valid at exactly that
  // instant.
  return session.unlocked && (!session.unlocked_until || now <= *session.unlocked_until);
}

Result<std::string> require_unlocked(AppState& state) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(auto session, state.lock_session());
  if (!session_is_unlocked(*session, state.clock().now())) return fail(kLockedText);
  return session->actor;
}

}  // namespace awf::access
