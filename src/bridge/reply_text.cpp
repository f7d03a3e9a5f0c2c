#include "bridge/reply.hpp"
#include "core/json_string.hpp"
#include "core/text.hpp"

namespace awf::bridge {
namespace {

// {"<key>":"<text>"}, escaped as nlohmann's compact dump escapes it.
std::string string_envelope(std::string_view key, std::string_view text) {
  std::string out;
  out.reserve(key.size() + 4 + core::json_string_size(text));
  out += "{\"";
  out += key;
  out += "\":";
  core::append_json_string(out, text);
  out += '}';
  return out;
}

std::string dumped_envelope(std::string_view key, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json envelope;
  envelope[std::string(key)] = value;
  return envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

const std::string& Reply::error() const {
  static const std::string kNone;
  const auto* rejection = std::get_if<Rejection>(&answer_);
  return rejection != nullptr ? rejection->text : kNone;
}

std::string reply_envelope_text(const Reply& reply) {
  // Text in valid UTF-8 (every backup document, every rejection but a few) is escaped once,
  // straight into the envelope; anything else takes nlohmann's dump with its replacement of
  // bytes that are not UTF-8.
  if (const auto* written = std::get_if<json::OkEnvelope>(&reply.answer())) return written->text;
  if (const auto* rejection = std::get_if<Reply::Rejection>(&reply.answer())) {
    if (core::is_valid_utf8(rejection->text)) return string_envelope("error", rejection->text);
    return dumped_envelope("error", rejection->text);
  }
  const auto& value = std::get<nlohmann::ordered_json>(reply.answer());
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (core::is_valid_utf8(text)) return string_envelope("ok", text);
    return dumped_envelope("ok", value);
  }
  std::string out = "{\"ok\":";
  out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  out += '}';
  return out;
}

std::string reply_envelope_text(Reply&& reply) {
  if (auto* written = std::get_if<json::OkEnvelope>(&reply.answer())) return std::move(written->text);
  return reply_envelope_text(static_cast<const Reply&>(reply));
}

nlohmann::ordered_json reply_value(const Reply& reply) {
  if (const auto* written = std::get_if<json::OkEnvelope>(&reply.answer())) {
    return nlohmann::ordered_json::parse(written->text).at("ok");
  }
  if (const auto* value = std::get_if<nlohmann::ordered_json>(&reply.answer())) return *value;
  return nullptr;
}

}  // namespace awf::bridge
