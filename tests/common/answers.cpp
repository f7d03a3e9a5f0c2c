/*
 * Runs bridge requests and commands through the real answer paths and hands back the result as
 * text or as a JSON value.
 */
#include "common/answers.hpp"

#include <variant>

namespace awf {
namespace {

// bridge-host's reply sink, into a text.
class PassedOnReply final : public bridge::ReplySink {
 public:
  PassedOnReply() : bridge::ReplySink(json::StringForm::Escaped) {}
  void write(std::string_view bytes) override {
    // The first piece opens the ok-string envelope, so text stays empty until something is
    // written.
    if (text.empty()) text.assign(bridge::kOkStringOpen);
    text.append(bytes);
  }
  void end_string() override {
    // The empty write opens the envelope when no piece came, so an empty string still gets its
    // opening and its close.
    write({});
    text.append(bridge::kOkStringClose);
  }
  void envelope(std::string t) override { text = text.empty() ? std::move(t) : "broken off: " + t; }
  std::string text;
};

}  // namespace

std::string answer_request_text(AppState& state, std::string_view request_json) {
  return answer_request_text(state, request_json, {});
}

std::string answer_request_passed_on(AppState& state, std::string_view request_json) {
  PassedOnReply reply;
  answer_request_into(state, request_json, {}, reply);
  return std::move(reply.text);
}

std::optional<bridge::Reply> dispatch_command(AppState& state, std::string_view name, const nlohmann::json& args,
                                              std::span<const bridge::Command> table) {
  testing_sinks::Kept kept(json::StringForm::Raw);
  std::optional<bridge::Reply> reply = dispatch_command(state, name, args, kept, table);
  // A streamed result went into kept.text, not the reply, so it becomes the reply's value.
  if (reply && std::holds_alternative<bridge::Reply::Streamed>(reply->answer())) {
    return bridge::Reply::value_of(std::move(kept.text));
  }
  return reply;
}

}  // namespace awf

namespace awf::bridge {

nlohmann::ordered_json reply_value(const Reply& reply) {
  if (const auto* written = std::get_if<Reply::Written>(&reply.answer())) {
    // The written envelope is parsed back and its ok member taken; at throws when ok is absent.
    return nlohmann::ordered_json::parse(written->text).at("ok");
  }
  if (const auto* value = std::get_if<nlohmann::ordered_json>(&reply.answer())) return *value;
  return nullptr;
}

}  // namespace awf::bridge
