// bridge-host DBPATH: a development and test driver of dispatch_command over stdio.
// Opens DBPATH exactly as the program's setup hook does, then answers one JSON request per
// input line, {"command": NAME, "args": {...}}, with one line {"ok": VALUE} or {"error": TEXT}.
#include <iostream>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "bridge/dispatch.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bridge-host DBPATH\n";
    return 2;
  }
  auto state = awf::app::open_app_state(argv[1], std::make_shared<awf::core::SystemClock>());
  if (!state) {
    std::cerr << "Failed to setup app: error encountered during setup hook: " << state.error() << "\n";
    return 101;
  }
  // Unsynchronised streams read a request line in blocks rather than a character at a time,
  // which counts for a backup's text of many megabytes.
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    // The line is freed once read: the command then holds its text only as its argument.
    std::cout << awf::answer_request_text(**state, line, [&line] { std::string().swap(line); }) << "\n" << std::flush;
  }
  return 0;
}
