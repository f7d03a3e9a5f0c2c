#pragma once
// Registers this module's commands in the command table.
#include "bridge/registry.hpp"

namespace awf::commands {

void register_commands(bridge::Registry& registry);

}  // namespace awf::commands
