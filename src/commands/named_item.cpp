/*
 * Runs a caller-given query and maps each row to a NamedItem by its field description, holding the
 * database lock throughout.
 */
#include "commands/named_item.hpp"

#include "db/row_columns.hpp"
#include "db/rows.hpp"

namespace awf::commands {

Result<std::vector<NamedItem>> list_named_items(AppState& state, std::string_view select_id_name) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(select_id_name));
  return db::collect_rows(stmt, &db::read_row<NamedItem>);
}

}  // namespace awf::commands
