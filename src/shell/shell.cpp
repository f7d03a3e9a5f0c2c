#include "shell/shell.hpp"

namespace awf::shell {

int run() { return 0; }

}  // namespace awf::shell
