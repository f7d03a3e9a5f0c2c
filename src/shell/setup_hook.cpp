/*
 * Finds the database under the per-user data folder and opens the program's state there with the
 * system clock; a missing or empty data folder fails before anything is opened.
 */
#include "shell/setup_hook.hpp"

#include <glib.h>

#include "core/clock.hpp"
#include "shell/config.hpp"

namespace awf::shell {

Result<std::filesystem::path> database_path() {
  const char* data_dir = g_get_user_data_dir();
  if (data_dir == nullptr || *data_dir == '\0') return fail("unknown per-user data folder");
  return std::filesystem::path(data_dir) / kApplicationId / "data" / "church.sqlite";
}

Result<std::unique_ptr<AppState>> open_database() {
  AWF_TRY_ASSIGN(std::filesystem::path path, database_path());
  return app::open_app_state(path, std::make_shared<core::SystemClock>());
}

}  // namespace awf::shell
