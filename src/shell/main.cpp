/*
 * Hands control to the shell's run() and exits with its status.
 */
#include "shell/shell.hpp"

int main() { return awf::shell::run(); }
