#include "app/app_state.hpp"
#include "app/private_files.hpp"
#include "db/planner.hpp"
#include "db/program_settings.hpp"
#include "db/schema.hpp"

namespace awf::app {

Result<std::unique_ptr<AppState>> open_app_state(const std::filesystem::path& db_path,
                                                 std::shared_ptr<const core::Clock> clock, ExistingFolder existing) {
  if (db_path.has_parent_path()) AWF_TRY(make_private_folder(db_path.parent_path(), existing));
  // SQLite would create the file readable by all (0644 under the usual umask), and its journals
  // copy the file's mode. When this fails, opening fails too, with SQLite's own text.
  (void)make_private_file(db_path);
  AWF_TRY_ASSIGN(db::Connection conn, db::Connection::open(db_path.string()));
  AWF_TRY(db::migrate(conn));
  (void)db::seed_default_funds(conn);  // the program runs with whatever funds exist
  // Indexes and statistics only steer plans; a file where they cannot be made still works.
  (void)db::ensure_indexes(conn);
  (void)db::refresh_planner_statistics(conn);
  (void)db::apply_program_settings(conn);
  return std::make_unique<AppState>(db_path, std::move(conn), std::move(clock));
}

}  // namespace awf::app
