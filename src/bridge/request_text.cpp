#include "bridge/request_text.hpp"

#include <cstdint>

#include "json/cursor.hpp"
#include "json/skip.hpp"
#include "json/strings.hpp"

namespace awf::bridge {
namespace {

using json::JsonCursor;

// nlohmann reads "-0" as the signed integer 0 (and "0" as the unsigned one); like a fraction or
// an exponent, a minus zero is a floating-point number to the bridge's argument rules.
nlohmann::json parse_general(std::string_view text) {
  const nlohmann::json::parser_callback_t minus_zero_as_float = [](int, nlohmann::json::parse_event_t event,
                                                                   nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::value && parsed.type() == nlohmann::json::value_t::number_integer &&
        parsed.get<std::int64_t>() == 0) {
      parsed = -0.0;
    }
    return true;
  };
  return nlohmann::json::parse(text, minus_zero_as_float, false);
}

// What the direct reading yields: the request's two members as values, or nothing when it met
// anything it does not read itself, and the general parser then decides.
struct Members {
  std::optional<nlohmann::json> command;
  std::optional<nlohmann::json> args;
};

// One value at the cursor. Strings are decoded here, strictly (valid UTF-8, paired
// surrogates); any other value is measured by the skipper and handed to nlohmann, which is
// cheap for the small values that commands take besides their texts.
std::optional<nlohmann::json> read_value(JsonCursor& cur) {
  if (cur.skip_white_space() == '"') {
    cur.advance();
    std::string text;
    // A decoded string is never longer than its escaped form: measured first, a backup's text
    // is decoded into one buffer of its size instead of one that doubles as it grows, copying
    // the text each time and leaving up to as much again unused.
    JsonCursor measure = cur;
    if (json::skip_string(measure)) text.reserve(measure.offset() - cur.offset());
    if (!json::read_string(cur, text)) return std::nullopt;
    return nlohmann::json(std::move(text));
  }
  const std::size_t start = cur.offset();
  if (!json::skip_value(cur)) return std::nullopt;
  nlohmann::json value = parse_general(cur.input().substr(start, cur.offset() - start));
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Calls on_member(key) for each member of the object at the cursor, with the cursor at the
// member's value; on_member reads the value and returns false to stop.
template <class OnMember>
bool read_members(JsonCursor& cur, OnMember on_member) {
  if (cur.skip_white_space() != '{') return false;
  cur.advance();
  std::string key;
  for (bool first = true;; first = false) {
    int b = cur.skip_white_space();
    if (b == '}' && first) {
      cur.advance();
      return true;
    }
    if (!first) {
      if (b == '}') {
        cur.advance();
        return true;
      }
      if (b != ',') return false;
      cur.advance();
      b = cur.skip_white_space();
    }
    if (b != '"') return false;
    cur.advance();
    if (!json::read_string(cur, key)) return false;
    if (cur.skip_white_space() != ':') return false;
    cur.advance();
    if (!on_member(key)) return false;
  }
}

std::optional<Members> read_directly(std::string_view text) {
  JsonCursor cur(text, json::InputKind::Bytes);
  Members members;
  const bool read = read_members(cur, [&](const std::string& key) {
    if (key == "args" && cur.skip_white_space() == '{') {
      nlohmann::json args = nlohmann::json::object();
      const bool args_read = read_members(cur, [&](const std::string& arg) {
        std::optional<nlohmann::json> value = read_value(cur);
        if (!value) return false;
        args[arg] = std::move(*value);
        return true;
      });
      members.args = std::move(args);
      return args_read;
    }
    std::optional<nlohmann::json> value = read_value(cur);
    if (!value) return false;
    if (key == "command") members.command = std::move(value);
    if (key == "args") members.args = std::move(value);
    return true;
  });
  if (!read || cur.skip_white_space() != JsonCursor::kEnd) return std::nullopt;
  return members;
}

}  // namespace

std::optional<Request> read_request_text(std::string_view text) {
  std::optional<Members> members = read_directly(text);
  if (!members) {
    // Whatever the direct reading does not take (a byte order mark, a fault anywhere) goes
    // through the general parser, so the answer never depends on which reader ran.
    nlohmann::json request = parse_general(text);
    if (request.is_discarded() || !request.is_object()) return std::nullopt;
    members.emplace();
    if (auto it = request.find("command"); it != request.end()) members->command = std::move(*it);
    if (auto it = request.find("args"); it != request.end()) members->args = std::move(*it);
  }
  if (!members->command || !members->command->is_string()) return std::nullopt;
  Request request{std::move(members->command->get_ref<std::string&>()), nlohmann::json()};
  if (members->args) request.args = std::move(*members->args);
  return request;
}

}  // namespace awf::bridge
