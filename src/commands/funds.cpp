#include "commands/funds.hpp"

#include "db/rows.hpp"

namespace awf::commands {
namespace {

constexpr const char* kListFunds = "SELECT id, name FROM funds ORDER BY sort_order";

}  // namespace

Result<std::vector<NamedItem>> list_funds(AppState& state) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  AWF_TRY_ASSIGN(db::Statement stmt, db->prepare(kListFunds));
  return db::collect_rows(stmt, [](const db::Statement& row) -> Result<NamedItem> {
    AWF_TRY_ASSIGN(std::string id, row.text(0));
    AWF_TRY_ASSIGN(std::string name, row.text(1));
    return NamedItem{std::move(id), std::move(name)};
  });
}

}  // namespace awf::commands
