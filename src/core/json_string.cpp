/*
 * Writes text as a quoted JSON string literal, appended to an existing buffer. Bytes from 0x80 up
 * are not escaped and pass through unchanged.
 */
#include "core/json_string.hpp"

#include <array>

namespace awf::core {

namespace {

// The bytes written as escapes: '"', '\\' and 0x00-0x1F.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[static_cast<std::size_t>(b)] = true;
  table['"'] = table['\\'] = true;
  return table;
}();

std::size_t next_escaped(std::string_view text, std::size_t from) {
  while (from < text.size() && !kEscaped[static_cast<unsigned char>(text[from])]) ++from;
  return from;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  // Runs between escapes are copied whole: almost no byte of a backup needs one.
  std::size_t run = 0;
  // Each pass jumps to the next byte that needs an escape, and the loop ends when next_escaped
  // reaches the end of the text.
  for (std::size_t i = next_escaped(text, 0); i < text.size(); i = next_escaped(text, run)) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Copies the unescaped run before this byte, then starts the next run just after it.
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    }
  }
  // Copies the run after the last escape, or the whole text if no escape was needed.
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

}  // namespace awf::core
