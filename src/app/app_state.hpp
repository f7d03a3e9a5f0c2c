#pragma once
// The one shared application state: the database path, the connection behind the database
// lock and the session behind the session lock. Lock order: database first, session inside.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/guarded.hpp"
#include "app/private_files.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"
#include "db/transaction.hpp"

namespace awf {

struct SessionState {
  std::string actor;
  std::optional<core::Instant> unlocked_until;
  bool unlocked = false;
};

inline constexpr const char* kDatabaseLockError = "Database lock error.";
inline constexpr const char* kSessionLockError = "Session lock error.";

class AppState {
 public:
  AppState(std::filesystem::path db_path, db::Connection connection, std::shared_ptr<const core::Clock> clock)
      : db_path_(std::move(db_path)),
        db_(&db::roll_back_open_transaction, std::move(connection)),
        session_(&lock_again),
        clock_(std::move(clock)) {}

  const std::filesystem::path& db_path() const { return db_path_; }
  const core::Clock& clock() const { return *clock_; }

  Result<app::Guarded<db::Connection>::Lock> lock_db() { return db_.lock(kDatabaseLockError); }
  Result<app::Guarded<SessionState>::Lock> lock_session() { return session_.lock(kSessionLockError); }

 private:
  // After an exception the session is locked: nothing it held then is trusted.
  static bool lock_again(SessionState& session) noexcept {
    session = SessionState{};
    return true;
  }

  std::filesystem::path db_path_;
  app::Guarded<db::Connection> db_;
  app::Guarded<SessionState> session_;
  std::shared_ptr<const core::Clock> clock_;
};

namespace app {

// Everything the setup hook does once a path is known: create the parent folders, open the
// file, bring the schema up to date, seed the default funds (ignoring a failure) and build
// the state. The desktop shell and bridge-host both start through here; the tools, which are
// given any path, keep the mode of a folder that already exists.
Result<std::unique_ptr<AppState>> open_app_state(const std::filesystem::path& db_path,
                                                 std::shared_ptr<const core::Clock> clock,
                                                 ExistingFolder existing = ExistingFolder::kNarrow);

}  // namespace app
}  // namespace awf
