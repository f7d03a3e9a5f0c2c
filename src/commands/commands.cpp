#include "commands/commands.hpp"

namespace awf::commands {

void register_commands(bridge::Registry&) {}

}  // namespace awf::commands
