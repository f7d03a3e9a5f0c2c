#pragma once
// The desktop window: the only code that includes GTK and WebKit headers.

namespace awf::shell {

// Builds and runs the program; returns the process exit status.
int run();

}  // namespace awf::shell
