/*
 * Routes one page request to its command and turns the outcome into a reply. Request text is
 * parsed by read_request_text. answer_request then looks the name up through dispatch_command and
 * turns an unknown name into a rejection, and the reply is finished into a ReplySink. Exceptions
 * from a body never leave these functions; they become rejections. The sink-less answer_request
 * gathers a streamed string in a KeptString and returns it as an ordinary string value.
 */
#include "bridge/dispatch.hpp"

#include <exception>

#include <fmt/format.h>

#include "bridge/request_text.hpp"

namespace awf {
namespace {

// A string result kept whole, as its own text.
class KeptString final : public json::StringSink {
 public:
  KeptString() : json::StringSink(json::StringForm::Raw) {}
  std::string* whole() override { return &text_; }
  void write(std::string_view bytes) override { text_.append(bytes); }
  // Called once, after the body has finished writing; it moves the text out rather than copying
  // it.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

std::optional<bridge::Reply> dispatch_command(AppState& state, std::string_view name, const nlohmann::json& args,
                                              json::StringSink& sink, std::span<const bridge::Command> table) {
  // The try covers both the lookup and the body, so any exception becomes a rejection that carries
  // the command's name.
  try {
    for (const bridge::Command& command : table) {
      if (command.name == name) return command.body.run(state, command.name, args, sink);
    }
    // Kept apart from a rejection, so each caller chooses how to word an unknown name.
    return std::nullopt;
  } catch (const std::exception& e) {
    return bridge::Reply::rejection(fmt::format("Unexpected error in command {}: {}", name, e.what()));
  } catch (...) {
    return bridge::Reply::rejection(fmt::format("Unexpected error in command {}.", name));
  }
}

bridge::Reply answer_request(AppState& state, std::string_view name, const nlohmann::json& args,
                             json::StringSink& sink) {
  std::optional<bridge::Reply> reply = dispatch_command(state, name, args, sink);
  if (!reply) return bridge::Reply::rejection(fmt::format("Command {} not found", name));
  return std::move(*reply);
}

bridge::Reply answer_request(AppState& state, std::string_view name, const nlohmann::json& args) {
  KeptString kept;
  bridge::Reply reply = answer_request(state, name, args, kept);
  // Streamed means the text went into kept rather than into the reply, so it is moved back in as a
  // JSON string value. Every other answer passes through unchanged.
  if (std::holds_alternative<bridge::Reply::Streamed>(reply.answer())) return bridge::Reply::value_of(kept.take());
  return reply;
}

namespace {

void answer_read_request(AppState& state, std::optional<bridge::Request> request, bridge::ReplySink& sink) {
  // An empty request means the text was not in request form; the rejection spells out the expected
  // shape.
  if (!request) {
    bridge::finish_reply(bridge::Reply::rejection("A request is a JSON object {\"command\": NAME, \"args\": {...}}."),
                         sink);
    return;
  }
  // One sink serves both as the body's string sink and as the destination of the finished
  // envelope, so a streamed string and its ending land in the same place.
  bridge::finish_reply(answer_request(state, request->command, request->args, sink), sink);
}

}  // namespace

void answer_request_into(AppState& state, std::string_view request_json, const std::function<void()>& release,
                         bridge::ReplySink& sink) {
  std::optional<bridge::Request> request = bridge::read_request_text(request_json);
  // After release the caller's text may be gone, so nothing after this point reads request_json.
  if (release) release();
  answer_read_request(state, std::move(request), sink);
}

void answer_request_into(AppState& state, std::string&& request_json, bridge::ReplySink& sink) {
  answer_read_request(state, bridge::read_request_text(std::move(request_json)), sink);
}

std::string answer_request_text(AppState& state, std::string_view request_json, const std::function<void()>& release) {
  bridge::EnvelopeText text;
  answer_request_into(state, request_json, release, text);
  // EnvelopeText collects the finished envelope, which is returned as one string.
  return text.take();
}

}  // namespace awf
