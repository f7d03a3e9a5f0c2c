#include "bridge/page_reply.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "core/text.hpp"
#include "json/escapes.hpp"

namespace awf::bridge {
namespace {

// Exact compact bytes with no whitespace; an envelope whose value is not a string never starts
// with the quote.
constexpr std::string_view kOkStringOpen = "{\"ok\":\"";
constexpr std::string_view kOkStringClose = "\"}";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly four hex digits starting at pos; "00e9", for example, gives 14*16+9 = 233.
std::optional<std::uint32_t> read_hex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The text of a string literal's inside, appended to `out`; false when it is not one literal (an
// unescaped quote) or has no UTF-8 form (a lone surrogate).
bool append_unescaped(std::string& out, std::string_view inside) {
  std::size_t pos = 0;
  while (pos < inside.size()) {
    const char* from = inside.data() + pos;
    const void* escape = std::memchr(from, '\\', inside.size() - pos);
    const std::size_t plain =
        escape != nullptr ? static_cast<std::size_t>(static_cast<const char*>(escape) - from) : inside.size() - pos;
    // A bare quote inside a plain run means the literal ended early. For example,
    // {"ok":"a","b":"c"} passes the prefix and suffix checks but is refused here.
    if (std::memchr(from, '"', plain) != nullptr) return false;
    out.append(from, plain);
    pos += plain;
    if (pos == inside.size()) break;
    // A backslash as the last character starts an escape that never completes.
    if (pos + 1 >= inside.size()) return false;
    const char letter = inside[pos + 1];
    if (letter != 'u') {
      const char byte = json::json_escaped_byte(letter);
      // A zero result is taken as an unknown escape letter, and the literal is refused.
      if (byte == 0) return false;
      out += byte;
      pos += 2;
      continue;
    }
    std::optional<std::uint32_t> unit = read_hex4(inside, pos + 2);
    if (!unit) return false;
    pos += 6;
    std::uint32_t code_point = *unit;
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      if (pos + 1 >= inside.size() || inside[pos] != '\\' || inside[pos + 1] != 'u') return false;
      std::optional<std::uint32_t> low = read_hex4(inside, pos + 2);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      pos += 6;
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
    } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
      // A low surrogate with no high one before it has no UTF-8 form.
      return false;
    }
    core::append_utf8(out, code_point);
  }
  return true;
}

}  // namespace

std::optional<std::string> ok_string_text(std::string_view envelope) {
  // The length check keeps the opening and closing from overlapping, so the inside length below
  // cannot underflow.
  if (envelope.size() < kOkStringOpen.size() + kOkStringClose.size() || !envelope.starts_with(kOkStringOpen) ||
      !envelope.ends_with(kOkStringClose)) {
    return std::nullopt;
  }
  const std::string_view inside =
      envelope.substr(kOkStringOpen.size(), envelope.size() - kOkStringOpen.size() - kOkStringClose.size());
  std::string out;
  out.reserve(inside.size());
  if (!append_unescaped(out, inside)) return std::nullopt;
  return out;
}

}  // namespace awf::bridge
