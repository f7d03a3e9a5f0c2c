#include "reports/commands.hpp"

namespace awf::reports {

void register_commands(bridge::Registry&) {}

}  // namespace awf::reports
