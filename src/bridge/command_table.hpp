#pragma once
// The program's commands: every name the page invokes, with its arguments and its body.
#include <span>

#include "bridge/command.hpp"

namespace awf::bridge {

// In the order of the page's API; names are unique (checked when the table is compiled).
std::span<const Command> command_table();

}  // namespace awf::bridge
