#include "backup/commands.hpp"

namespace awf::backup {

void register_commands(bridge::Registry&) {}

}  // namespace awf::backup
