// bridge-host DBPATH: a development and test driver of dispatch_command over stdio.
// Opens DBPATH exactly as the program's setup hook does, then answers one JSON request per
// input line, {"command": NAME, "args": {...}}, with one line {"ok": VALUE} or {"error": TEXT}.
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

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
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    awf::bridge::Reply reply;
    const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("command") ||
        !request["command"].is_string()) {
      reply = awf::bridge::Reply::rejection("bridge-host: a request is {\"command\": NAME, \"args\": {...}}");
    } else {
      const nlohmann::json args = request.value("args", nlohmann::json::object());
      reply = awf::answer_request(**state, request["command"].get<std::string>(), args);
    }
    std::cout << awf::bridge::reply_envelope_text(reply) << "\n" << std::flush;
  }
  return 0;
}
