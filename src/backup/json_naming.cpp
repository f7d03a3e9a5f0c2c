#include "backup/json_naming.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "backup/json_literals.hpp"
#include "backup/json_numbers.hpp"
#include "backup/json_strings.hpp"

namespace awf::backup {
namespace {

// Control, format and separator characters, private use and non-characters.
bool is_unprintable(std::uint32_t cp) {
  // Worked case: U+1FFFF gives 0x1FFFF & 0xFFFE = 0xFFFE, so the last two code points of every
  // plane are caught.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || cp == 0x61C || cp == 0x180E ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
         (cp >= 0xE000 && cp <= 0xF8FF) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
         (cp & 0xFFFE) == 0xFFFE || cp >= 0xF0000;
}

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when it is not valid UTF-8.
std::size_t decode_utf8(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  std::uint32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes.
  if ((b0 >> 5) == 0x6) { len = 2; min = 0x80; }
  else if ((b0 >> 4) == 0xE) { len = 3; min = 0x800; }
  else if ((b0 >> 3) == 0x1E) { len = 4; min = 0x10000; }
  else return 0;
  if (s.size() - i < len) return 0;
  // Keeps the lead byte's payload bits. For C3 A9 this gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  cp = b0 & (0x7Fu >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, under 0x80), surrogates, and values past U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string name_string(std::string_view text) {
  std::string out = "string \"";
  out.reserve(text.size() + 10);
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    const std::size_t len = decode_utf8(text, i, cp);
    // One bad byte becomes one replacement character, and decoding resumes at the next byte.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_unprintable(cp)) out += fmt::format("\\u{{{:x}}}", cp);
        else out.append(text.substr(i, len));
    }
    i += len;
  }
  out += '"';
  return out;
}

bool name_value(JsonCursor& cur, std::string& name) {
  switch (cur.peek()) {
    case 'n':
      cur.advance();
      if (!read_literal_rest(cur, "ull")) return false;
      name = "null";
      return true;
    case 't':
      cur.advance();
      if (!read_literal_rest(cur, "rue")) return false;
      name = "boolean `true`";
      return true;
    case 'f':
      cur.advance();
      if (!read_literal_rest(cur, "alse")) return false;
      name = "boolean `false`";
      return true;
    case '"': {
      cur.advance();
      std::string text;
      if (!read_string(cur, text)) return false;
      name = name_string(text);
      return true;
    }
    case '[': name = "sequence"; return true;
    case '{': name = "map"; return true;
    case JsonCursor::kEnd: return cur.fail_next("EOF while parsing a value");
    default: break;
  }
  const int b = cur.peek();
  if (b == '-' || (b >= '0' && b <= '9')) {
    JsonNumber number;
    if (!read_number(cur, number)) return false;
    name = name_number(number);
    return true;
  }
  return cur.fail_next("expected value");
}

// A value that cannot be read fails with the reading's own fault instead of the type message.
bool fail_invalid_type(JsonCursor& cur, std::string_view expected) {
  std::string name;
  if (!name_value(cur, name)) return false;
  return cur.fail_here(fmt::format("invalid type: {}, expected {}", name, expected));
}

}  // namespace awf::backup
