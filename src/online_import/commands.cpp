#include "online_import/commands.hpp"

namespace awf::online_import {

void register_commands(bridge::Registry&) {}

}  // namespace awf::online_import
