/*
 * Registers the two online-import commands with the bridge registry, together with the named
 * arguments each one reads. The preview only takes the database lock. The import first passes the
 * session gate, then takes the lock and runs the whole import.
 */
#include "online_import/commands.hpp"

#include <string>

#include "access/session.hpp"
#include "online_import/import.hpp"
#include "online_import/preview.hpp"

namespace awf::online_import {
namespace {

Result<OnlineImportPreview> preview_online_import(AppState& state, const std::string& backup_json) {
  // Unlike the import, the preview does not call access::require_unlocked.
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return preview_online_backup_json(*db, backup_json);
}

Result<OnlineImportResult> import_online_backup(AppState& state, const std::string& backup_json, bool replace) {
  // The gate comes before the lock, so a refused session never takes the database lock.
  AWF_TRY(access::require_unlocked(state));
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return import_online_backup_json(*db, backup_json, replace, state.clock());
}

}  // namespace

void register_commands(bridge::Registry& registry) {
  registry.add("preview_online_import", preview_online_import, bridge::Required<std::string>{"backup_json"});
  registry.add("import_online_backup", import_online_backup, bridge::Required<std::string>{"backup_json"},
               bridge::Required<bool>{"replace"});
}

}  // namespace awf::online_import
