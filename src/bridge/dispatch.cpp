#include "bridge/dispatch.hpp"

#include <exception>

#include <fmt/format.h>

namespace awf::bridge {

std::string reply_envelope_text(const Reply& reply) {
  nlohmann::ordered_json envelope;
  if (reply.ok) {
    envelope["ok"] = reply.value;
  } else {
    envelope["error"] = reply.error;
  }
  return envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace awf::bridge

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
  const nlohmann::json request = nlohmann::json::parse(request_json, nullptr, false);
  const auto command = request.is_object() ? request.find("command") : request.end();
  if (request.is_discarded() || !request.is_object() || command == request.end() || !command->is_string()) {
    return bridge::reply_envelope_text(
        bridge::Reply::rejection("A request is a JSON object {\"command\": NAME, \"args\": {...}}."));
  }
  const auto args = request.find("args");
  const nlohmann::json no_args;
  return bridge::reply_envelope_text(
      answer_request(state, command->get_ref<const std::string&>(), args == request.end() ? no_args : *args));
}

}  // namespace awf
