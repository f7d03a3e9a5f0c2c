#include "bridge/dispatch.hpp"

#include <exception>

#include <fmt/format.h>

#include "bridge/request_text.hpp"

namespace awf {

std::optional<bridge::Reply> dispatch_command(AppState& state, std::string_view name, const nlohmann::json& args,
                                              std::span<const bridge::Command> table) {
  try {
    for (const bridge::Command& command : table) {
      if (command.name == name) return command.run(state, command.name, args);
    }
    return std::nullopt;
  } catch (const std::exception& e) {
    return bridge::Reply::rejection(fmt::format("Unexpected error in command {}: {}", name, e.what()));
  } catch (...) {
    return bridge::Reply::rejection(fmt::format("Unexpected error in command {}.", name));
  }
}

bridge::Reply answer_request(AppState& state, std::string_view name, const nlohmann::json& args) {
  std::optional<bridge::Reply> reply = dispatch_command(state, name, args);
  if (!reply) return bridge::Reply::rejection(fmt::format("Command {} not found", name));
  return std::move(*reply);
}

std::string answer_request_text(AppState& state, std::string_view request_json) {
  return answer_request_text(state, request_json, {});
}

std::string answer_request_text(AppState& state, std::string_view request_json, const std::function<void()>& release) {
  std::optional<bridge::Request> request = bridge::read_request_text(request_json);
  if (release) release();
  if (!request) {
    return bridge::reply_envelope_text(
        bridge::Reply::rejection("A request is a JSON object {\"command\": NAME, \"args\": {...}}."));
  }
  return bridge::reply_envelope_text(answer_request(state, request->command, request->args));
}

}  // namespace awf
