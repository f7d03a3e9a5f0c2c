/*
 * Registers the four access commands with the bridge registry under their names, naming each
 * required string argument in the order the handler takes it after AppState.
 */
#include "access/commands.hpp"

#include "access/church.hpp"

namespace awf::access {

void register_commands(bridge::Registry& r) {
  using bridge::Required;
  r.add("get_bootstrap_state", &get_bootstrap_state);
  r.add("setup_church", &setup_church, Required<std::string>{"name"}, Required<std::string>{"admin_pin"});
  r.add("unlock_session", &unlock_session, Required<std::string>{"admin_pin"});
  r.add("lock_session", &lock_session);
}

}  // namespace awf::access
