#include <system_error>

#include "app/app_state.hpp"
#include "db/planner.hpp"
#include "db/schema.hpp"

namespace awf::app {

Result<std::unique_ptr<AppState>> open_app_state(const std::filesystem::path& db_path,
                                                 std::shared_ptr<const core::Clock> clock) {
  std::error_code ec;
  if (db_path.has_parent_path()) {
    std::filesystem::create_directories(db_path.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  AWF_TRY_ASSIGN(db::Connection conn, db::Connection::open(db_path.string()));
  AWF_TRY(db::migrate(conn));
  (void)db::seed_default_funds(conn);  // the program runs with whatever funds exist
  // Indexes and statistics only steer plans; a file where they cannot be made still works.
  (void)db::ensure_child_key_indexes(conn);
  (void)db::refresh_planner_statistics(conn);
  return std::make_unique<AppState>(db_path, std::move(conn), std::move(clock));
}

}  // namespace awf::app
