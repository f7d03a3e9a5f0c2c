#include "access/commands.hpp"

namespace awf::access {

void register_commands(bridge::Registry&) {}

}  // namespace awf::access
