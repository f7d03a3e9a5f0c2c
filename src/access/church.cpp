/*
 * Implements the church profile commands on the single church_profile row with id 1. Setup writes
 * that row once, with an Argon2id hash of the PIN, and then seeds the default funds. Unlock checks
 * the PIN against the stored hash and opens the session for kUnlockSeconds, and lock resets the
 * session. The bootstrap read reports whether the church is configured, whether the session is
 * unlocked, and the database path. Each call that needs both locks takes the database lock first
 * and the session lock while still holding it, in AppState's order.
 */
#include "access/church.hpp"

#include "access/pin_hash.hpp"
#include "access/session.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "db/schema.hpp"

namespace awf::access {
namespace {

// The profile is one row fixed at id 1, so whether it exists is just whether this query yields a
// row.
constexpr const char* kProfileExists = "SELECT 1 FROM church_profile WHERE id = 1";
constexpr const char* kInsertProfile =
    "INSERT INTO church_profile (id, name, admin_pin_hash, created_at) VALUES (1, ?1, ?2, ?3)";
constexpr const char* kSelectPinHash = "SELECT admin_pin_hash FROM church_profile WHERE id = 1";
constexpr const char* kSelectName = "SELECT name FROM church_profile WHERE id = 1";

constexpr const char* kAlreadyConfiguredText = "Church profile already configured.";
constexpr const char* kNotConfiguredText = "Configure church profile first.";
constexpr const char* kInvalidPinText = "Invalid PIN.";

// The stored PIN hash, or nothing for any failure (no row, database error, non-text value).
std::optional<std::string> stored_pin_hash(db::Connection& conn) {
  auto stmt = db::query_row(conn, kSelectPinHash);
  if (!stmt) return std::nullopt;
  auto hash = stmt->text(0);
  if (!hash) return std::nullopt;
  return std::move(hash).value();
}

}  // namespace

Status setup_church(AppState& state, const std::string& name, const std::string& admin_pin) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  {
    // The check and the insert run under one database lock, so two concurrent setups cannot both
    // pass it; the second fails with kAlreadyConfiguredText.
    AWF_TRY_ASSIGN(db::Statement exists, db->prepare(kProfileExists));
    AWF_TRY_ASSIGN(bool found, exists.step());
    if (found) return fail(kAlreadyConfiguredText);
  }
  // A PIN under 6 characters fails here with kShortPinText, before anything is written.
  AWF_TRY_ASSIGN(std::string phc, hash_admin_pin(admin_pin));
  // Only the name is trimmed; the PIN is hashed exactly as given.
  const std::string church_name = core::trimmed(name);
  const std::string created_at = core::now_rfc3339(state.clock());
  AWF_TRY(db::execute(*db, kInsertProfile, church_name, phc, created_at));
  // No transaction joins the two: a failed seeding keeps the profile row.
  return db::seed_default_funds(*db);
}

Status unlock_session(AppState& state, const std::string& admin_pin) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  const std::optional<std::string> phc = stored_pin_hash(*db);
  // A missing row and an unreadable hash both read as not configured.
  if (!phc) return fail(kNotConfiguredText);
  if (!verify_admin_pin(*phc, admin_pin)) return fail(kInvalidPinText);
  AWF_TRY_ASSIGN(auto session, state.lock_session());
  session->unlocked = true;
  // The unlock ends kUnlockSeconds (8 hours) from now; session_is_unlocked compares later instants
  // with this one.
  session->unlocked_until = state.clock().now() + std::chrono::seconds(kUnlockSeconds);
  session->actor = "admin";
  return {};
}

Status lock_session(AppState& state) {
  AWF_TRY_ASSIGN(auto session, state.lock_session());
  *session = SessionState{};
  return {};
}

Result<BootstrapState> get_bootstrap_state(AppState& state) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  BootstrapState out;
  {
    AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(kSelectName));
    AWF_TRY_ASSIGN(bool found, stmt.step());
    if (found) {
      // A name that cannot be read as text fails the whole call rather than reporting the church
      // as unconfigured.
      AWF_TRY_ASSIGN(std::string church, stmt.text(0));
      out.church_configured = true;
      out.church_name = std::move(church);
    }
  }
  AWF_TRY_ASSIGN(auto session, state.lock_session());
  // An unlock whose end has passed reports as locked here, though the stored flag stays set.
  out.session_unlocked = session_is_unlocked(*session, state.clock().now());
  out.db_path = state.db_path().string();
  return out;
}

}  // namespace awf::access
