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

std::string reply_envelope_text(const Reply& reply) {
  if (reply.ok && !reply.envelope.empty()) return reply.envelope;
  // Text in valid UTF-8 (every backup document, every rejection but a few) is escaped once,
  // straight into the envelope; anything else takes nlohmann's dump with its replacement of
  // bytes that are not UTF-8.
  if (!reply.ok) {
    if (core::is_valid_utf8(reply.error)) return string_envelope("error", reply.error);
    return dumped_envelope("error", reply.error);
  }
  if (reply.value.is_string()) {
    const std::string& text = reply.value.get_ref<const std::string&>();
    if (core::is_valid_utf8(text)) return string_envelope("ok", text);
    return dumped_envelope("ok", reply.value);
  }
  std::string out = "{\"ok\":";
  out += reply.value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  out += '}';
  return out;
}

std::string reply_envelope_text(Reply&& reply) {
  if (reply.ok && !reply.envelope.empty()) return std::move(reply.envelope);
  return reply_envelope_text(static_cast<const Reply&>(reply));
}

}  // namespace awf::bridge
