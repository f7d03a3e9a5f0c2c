/*
 * Command bodies for the encrypted backup: each takes the database lock, the import also the
 * session lock inside it, and registration binds both to command names.
 */
#include "backup/encrypted_commands.hpp"

#include "access/session.hpp"
#include "backup/encrypted_backup.hpp"
#include "backup/export.hpp"
#include "backup/import.hpp"

namespace awf::backup {
Result<std::string> export_backup_encrypted(AppState& state, const std::string& password) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(const std::string name, read_church_name(*db));
  return export_encrypted_backup_json(*db, name, password, state.clock());
}

Status import_backup_encrypted(AppState& state, const std::string& backup_json, const std::string& password,
                               bool replace) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(auto session, state.lock_session());
  // A session that is not unlocked at the clock's current time refuses the import before the
  // envelope is read.
  if (!access::session_is_unlocked(*session, state.clock().now())) return fail(kImportLockedText);
  return import_encrypted_backup_json(*db, backup_json, password, replace);
}

void register_encrypted_commands(bridge::Registry& r) {
  using bridge::Required;
  // Each Required names an argument the bridge must supply, in the handler's parameter order after
  // the state.
  r.add("export_backup_encrypted", &export_backup_encrypted, Required<std::string>{"password"});
  r.add("import_backup_encrypted", &import_backup_encrypted, Required<std::string>{"backup_json"},
        Required<std::string>{"password"}, Required<bool>{"replace"});
}

}  // namespace awf::backup
