#include "bridge/request_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/text.hpp"
#include "json/cursor.hpp"
#include "json/escapes.hpp"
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

// A string argument of at least this many bytes (a backup's text) is decoded over its own
// literal in a request text the reader owns, and that text then becomes the argument's value:
// the request is held once, never beside a copy of its document.
constexpr std::size_t kInPlaceBytes = std::size_t{1} << 16;

// The request text when the reader owns it, and its one argument decoded in place: over the
// text's start, which the reading has passed (decoding never writes past what it has read), so
// the text is that argument once cut to its length.
struct Owned {
  std::string* text = nullptr;
  std::optional<std::string> key;  // the argument, while no later member of that key replaced it
  std::size_t length = 0;
  bool used = false;  // the text was written over: no other reader may take it any more
};

// The four hex digits at `at`, or -1 when `in` holds fewer or any is not one.
std::int32_t hex_unit(std::string_view in, std::size_t at) {
  return in.size() - at < 4 ? -1 : json::hex_unit_value(in.data() + at);
}

// The code point of a well-formed \u escape (a surrogate pair as one) at `i`, the backslash,
// and the bytes it spans; 0 bytes for anything the general decoding must judge.
std::size_t unicode_escape(std::string_view in, std::size_t i, std::uint32_t& code_point) {
  const std::int32_t lead = hex_unit(in, i + 2);
  if (lead < 0 || (lead >= 0xDC00 && lead <= 0xDFFF)) return 0;
  if (lead < 0xD800 || lead > 0xDBFF) {
    code_point = static_cast<std::uint32_t>(lead);
    return 6;
  }
  if (in.size() - i < 12 || in[i + 6] != '\\' || in[i + 7] != 'u') return 0;
  const std::int32_t trail = hex_unit(in, i + 8);
  if (trail < 0xDC00 || trail > 0xDFFF) return 0;
  code_point = json::surrogate_pair_code_point(static_cast<std::uint32_t>(lead), static_cast<std::uint32_t>(trail));
  return 12;
}

// A long string literal (a backup: a short escape every few bytes) decoded over `out`, which
// lies before the cursor: plain bytes eight at a time, valid UTF-8 sequences and well-formed
// escapes inline, all without a call per run (a request written by a tool that escapes every
// non-ASCII letter as \uXXXX has one every few hundred bytes). Anything else (a fault, the
// end) goes to the JSON reader's own decoding from where this one stopped, which gives the
// verdict.
bool decode_long_string(JsonCursor& cur, char* out, std::size_t& length) {
  const std::string_view in = cur.input();
  std::size_t i = cur.offset();
  std::size_t o = 0;
  for (;;) {
    while (i + 8 <= in.size()) {
      std::uint64_t w;
      std::memcpy(&w, in.data() + i, 8);
      // The bytes that a literal holds as they are and that are UTF-8 by themselves.
      const unsigned plain = json::plain_ascii_prefix(w);
      // From the register, all eight: the bytes past the plain ones land where the output
      // goes on, which lies eight or more bytes behind the reading once a literal has started.
      if (i - o >= 8) {
        std::memcpy(out + o, &w, 8);
      } else {
        std::memmove(out + o, in.data() + i, plain);
      }
      i += plain;
      o += plain;
      if (plain < 8) break;
    }
    if (i >= in.size()) break;
    const auto b = static_cast<unsigned char>(in[i]);
    if (b == '"') {
      cur.seek(i + 1);
      length = o;
      return true;
    }
    if (b >= 0x80) {
      char32_t ignored = 0;
      const std::size_t n = core::decode_utf8(in, i, ignored);
      if (n == 0) break;
      std::memmove(out + o, in.data() + i, n);
      i += n;
      o += n;
      continue;
    }
    if (b == '\\') {
      const char letter = i + 1 < in.size() ? in[i + 1] : '\0';
      if (letter == 'u') {
        std::uint32_t code_point = 0;
        const std::size_t spanned = unicode_escape(in, i, code_point);
        if (spanned == 0) break;
        // Never longer than its escape: the writing stays behind the reading.
        char bytes[4];
        const std::size_t n = core::encode_utf8(code_point, bytes);
        std::memcpy(out + o, bytes, n);
        i += spanned;
        o += n;
        continue;
      }
      const char decoded = json::json_escaped_byte(letter);
      if (decoded == '\0') break;
      out[o++] = decoded;
      i += 2;
      continue;
    }
    if (b < 0x20) break;
    out[o++] = static_cast<char>(b);
    ++i;
  }
  cur.seek(i);
  std::size_t rest = 0;
  const bool read = json::read_string_in_place(cur, out + o, rest);
  length = o + rest;
  return read;
}

// One value at the cursor. Strings are decoded here, strictly (valid UTF-8, paired
// surrogates); any other value is measured by the skipper and handed to nlohmann, which is
// cheap for the small values that commands take besides their texts.
std::optional<nlohmann::json> read_value(JsonCursor& cur, Owned* owned = nullptr, const std::string* key = nullptr) {
  if (cur.skip_white_space() == '"') {
    cur.advance();
    if (owned != nullptr && owned->text != nullptr && !owned->used && key != nullptr) {
      // Long when its closing quote is not within the first kInPlaceBytes: looked for there only.
      const std::string_view input = cur.input();
      JsonCursor window(input.substr(0, std::min(input.size(), cur.offset() + kInPlaceBytes)), json::InputKind::Bytes);
      window.seek(cur.offset());
      if (input.size() - cur.offset() > kInPlaceBytes && !json::skip_string(window)) {
        owned->used = true;
        if (!decode_long_string(cur, owned->text->data(), owned->length)) return std::nullopt;
        owned->key = *key;
        return nlohmann::json();  // stands in until the text itself becomes the value
      }
    }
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

std::optional<Members> read_directly(std::string_view text, Owned* owned) {
  JsonCursor cur(text, json::InputKind::Bytes);
  Members members;
  const bool read = read_members(cur, [&](const std::string& key) {
    if (key == "args" && cur.skip_white_space() == '{') {
      nlohmann::json args = nlohmann::json::object();
      // A later "args" member replaces an earlier one whole, the in-place argument with it.
      if (owned != nullptr) owned->key.reset();
      const bool args_read = read_members(cur, [&](const std::string& arg) {
        if (owned != nullptr && owned->key == arg) owned->key.reset();
        std::optional<nlohmann::json> value = read_value(cur, owned, &arg);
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
    if (key == "args") {
      members.args = std::move(value);
      if (owned != nullptr) owned->key.reset();
    }
    return true;
  });
  if (!read || cur.skip_white_space() != JsonCursor::kEnd) return std::nullopt;
  return members;
}

// The request from its members, read directly or else by the general parser.
std::optional<Request> request_from(std::optional<Members> members, std::string_view text) {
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

}  // namespace

std::optional<Request> read_request_text(std::string_view text) {
  return request_from(read_directly(text, nullptr), text);
}

std::optional<Request> read_request_text(std::string&& text) {
  Owned owned;
  owned.text = &text;
  std::optional<Members> members = read_directly(text, &owned);
  // Once the text is written over, only the direct reading may judge it: the general parser
  // would read what the decoding left. The direct reading refuses only what that parser also
  // refuses, but for a byte order mark, which it meets before any string.
  if (owned.used && !members) return std::nullopt;
  std::optional<Request> request = request_from(std::move(members), text);
  if (request && owned.key) {
    text.resize(owned.length);
    request->args[*owned.key] = std::move(text);
  }
  return request;
}

}  // namespace awf::bridge
