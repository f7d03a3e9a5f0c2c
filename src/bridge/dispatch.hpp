#pragma once
// The program's only entrance from the page. Called on the thread that delivered the request,
// after the setup hook has returned; never throws.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "bridge/command.hpp"
#include "bridge/command_table.hpp"
#include "bridge/reply.hpp"
#include "bridge/reply_sink.hpp"

namespace awf {

// Answers a command of the table; std::nullopt for a name the table does not hold. A body with
// a string result writes it into `sink` while it holds its locks and answers Streamed. Anything
// a body throws becomes a rejection. `table` is the program's own; tests may give another.
std::optional<bridge::Reply> dispatch_command(AppState& state, std::string_view name, const nlohmann::json& args,
                                              json::StringSink& sink,
                                              std::span<const bridge::Command> table = bridge::command_table());

// dispatch_command, with "Command {} not found" for an unknown name: what the shell answers.
bridge::Reply answer_request(AppState& state, std::string_view name, const nlohmann::json& args,
                             json::StringSink& sink);
// The same with a string result kept as the reply's value (a JSON string), for a caller that
// wants the value itself.
bridge::Reply answer_request(AppState& state, std::string_view name, const nlohmann::json& args);

// One request as JSON text, {"command": NAME, "args": {...}}, answered into `sink`: the envelope
// {"ok": VALUE} or {"error": TEXT}, or a string result and its end. What the window and
// bridge-host both carry. `release` is called once the request has been read out of the text and
// before the command runs: the caller then lets go of the text, so a backup of many megabytes
// is held once, as its argument, for the command's whole duration rather than twice.
void answer_request_into(AppState& state, std::string_view request_json, const std::function<void()>& release,
                         bridge::ReplySink& sink);

// The same with the request text given up to the reading: a backup argument becomes that text
// itself, decoded where it stands, so it is never held twice.
void answer_request_into(AppState& state, std::string&& request_json, bridge::ReplySink& sink);

// The same with the whole envelope as one text.
std::string answer_request_text(AppState& state, std::string_view request_json, const std::function<void()>& release);

}  // namespace awf
