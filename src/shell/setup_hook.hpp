#pragma once
// The setup hook: runs once, after the window exists and before the page is loaded.
#include <filesystem>
#include <memory>

#include "app/app_state.hpp"
#include "core/result.hpp"

namespace awf::shell {

// The per-user data folder joined with the application id, then data/church.sqlite.
Result<std::filesystem::path> database_path();

// Opens (or creates) the database file with its schema and default funds; the returned state
// is the one every page request uses.
Result<std::unique_ptr<AppState>> open_database();

}  // namespace awf::shell
