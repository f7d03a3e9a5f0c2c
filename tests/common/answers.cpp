#include "common/answers.hpp"

#include <variant>

namespace awf {

std::string answer_request_text(AppState& state, std::string_view request_json) {
  return answer_request_text(state, request_json, {});
}

}  // namespace awf

namespace awf::bridge {

nlohmann::ordered_json reply_value(const Reply& reply) {
  if (const auto* written = std::get_if<json::OkEnvelope>(&reply.answer())) {
    return nlohmann::ordered_json::parse(written->text).at("ok");
  }
  if (const auto* value = std::get_if<nlohmann::ordered_json>(&reply.answer())) return *value;
  return nullptr;
}

}  // namespace awf::bridge
