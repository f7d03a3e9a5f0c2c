#include "common/answers.hpp"

namespace awf {

std::string answer_request_text(AppState& state, std::string_view request_json) {
  return answer_request_text(state, request_json, {});
}

}  // namespace awf

namespace awf::bridge {

nlohmann::ordered_json reply_value(const Reply& reply) {
  if (reply.envelope.empty()) return reply.value;
  return nlohmann::ordered_json::parse(reply.envelope).at("ok");
}

}  // namespace awf::bridge
