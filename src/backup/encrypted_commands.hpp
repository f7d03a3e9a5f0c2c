#pragma once
// The two encrypted-backup commands and their registration in the command table.
#include <string>

#include "app/app_state.hpp"
#include "bridge/registry.hpp"
#include "core/result.hpp"

namespace awf::backup {

// The envelope of everything the database holds, under the database lock; no session needed.
Result<std::string> export_backup_encrypted(AppState& state, const std::string& password);

// The session test, then the whole import with the session lock held inside the database lock,
// so the session cannot be locked or tested half-way through a restore.
Status import_backup_encrypted(AppState& state, const std::string& backup_json, const std::string& password,
                               bool replace);

void register_encrypted_commands(bridge::Registry& registry);

}  // namespace awf::backup
