/*
 * Registers export and import by command name, with import requiring backup_json text and a
 * replace flag, then adds the encrypted commands.
 */
#include "backup/commands.hpp"

#include "backup/encrypted_commands.hpp"
#include "backup/export.hpp"
#include "backup/import.hpp"

namespace awf::backup {

void register_commands(bridge::Registry& r) {
  using bridge::Required;
  r.add("export_backup", &export_backup);
  r.add("import_backup", &import_backup, Required<std::string>{"backup_json"}, Required<bool>{"replace"});
  register_encrypted_commands(r);
}

}  // namespace awf::backup
