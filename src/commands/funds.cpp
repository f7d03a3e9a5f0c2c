/*
 * Lists funds as id and name pairs in their stored sort order through the shared named-item
 * reader.
 */
#include "commands/funds.hpp"

namespace awf::commands {
namespace {

constexpr const char* kListFunds = "SELECT id, name FROM funds ORDER BY sort_order";

}  // namespace

Result<std::vector<NamedItem>> list_funds(AppState& state) { return list_named_items(state, kListFunds); }

}  // namespace awf::commands
