/*
 * Lists households by name and inserts new ones with a fresh random id. Both commands run under
 * the database lock, and creation first has to pass access::require_unlocked.
 */
#include "commands/households.hpp"

#include "access/session.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "db/rows.hpp"

namespace awf::commands {
namespace {

constexpr const char* kListHouseholds = "SELECT id, name FROM households ORDER BY name";
constexpr const char* kInsertHousehold =
    "INSERT INTO households (id, name, created_at, updated_at) VALUES (?1,?2,?3,?3)";

}  // namespace

Result<std::vector<NamedItem>> list_households(AppState& state) { return list_named_items(state, kListHouseholds); }

Result<NamedItem> create_household(AppState& state, const std::string& name) {
  AWF_TRY(access::require_unlocked(state));
  AWF_TRY_ASSIGN(std::string id, core::new_uuid_v4());
  const std::string now = core::now_rfc3339(state.clock());
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  // The trimmed name is both stored and returned, so the caller gets exactly what the row holds.
  std::string household_name = core::trimmed(name);
  // ?3 fills both created_at and updated_at, so a new row starts with the two stamps equal.
  AWF_TRY(db::execute(*db, kInsertHousehold, id, household_name, now));
  return NamedItem{std::move(id), std::move(household_name)};
}

}  // namespace awf::commands
