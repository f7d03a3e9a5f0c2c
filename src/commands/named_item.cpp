#include "commands/named_item.hpp"

#include "db/rows.hpp"

namespace awf::commands {

Result<std::vector<NamedItem>> list_named_items(AppState& state, std::string_view select_id_name) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(select_id_name));
  return db::collect_rows(stmt, [](const db::Statement& row) -> Result<NamedItem> {
    AWF_TRY_ASSIGN(std::string id, row.text(0));
    AWF_TRY_ASSIGN(std::string name, row.text(1));
    return NamedItem{std::move(id), std::move(name)};
  });
}

}  // namespace awf::commands
