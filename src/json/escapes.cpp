#include "json/escapes.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace awf::json {

namespace {

// How many bytes each byte's escape adds: \" \\ \b \t \n \f \r add one, \u00XX adds five.
constexpr std::array<unsigned char, 256> kExtra = [] {
  std::array<unsigned char, 256> extra{};
  for (int b = 0; b < 0x20; ++b) extra[static_cast<std::size_t>(b)] = 5;
  for (const char b : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) extra[static_cast<unsigned char>(b)] = 1;
  return extra;
}();

char* write_escape(char* p, unsigned char b) {
  static constexpr char hex[] = "0123456789abcdef";
  *p++ = '\\';
  switch (b) {
    case '"': *p++ = '"'; break;
    case '\\': *p++ = '\\'; break;
    case 0x08: *p++ = 'b'; break;
    case 0x09: *p++ = 't'; break;
    case 0x0A: *p++ = 'n'; break;
    case 0x0C: *p++ = 'f'; break;
    case 0x0D: *p++ = 'r'; break;
    default:
      std::memcpy(p, "u00", 3);
      p[3] = hex[b >> 4];
      p[4] = hex[b & 0x0F];
      p += 5;
  }
  return p;
}

// How many bytes lead `text` before the first that is escaped: eight at a time over the many
// texts that hold none.
std::size_t unescaped_prefix(std::string_view text) {
  std::size_t at = 0;
  for (std::uint64_t w; text.size() - at >= 8; at += 8) {
    std::memcpy(&w, text.data() + at, 8);
    if (any_byte_escaped(w)) break;
  }
  while (at < text.size() && kExtra[static_cast<unsigned char>(text[at])] == 0) ++at;
  return at;
}

}  // namespace

std::size_t json_string_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (std::size_t at = unescaped_prefix(text); at < text.size(); ++at)
    size += kExtra[static_cast<unsigned char>(text[at])];
  return size;
}

void append_json_escaped(std::string& out, std::string_view text) {
  // Sized first and then written in place: a large text (a whole document inside a reply) is
  // full of escapes, and appending them one by one would cost more than the text itself.
  const std::size_t plain = unescaped_prefix(text);
  if (plain == text.size()) {
    out.append(text);
    return;
  }
  const std::size_t at = out.size();
  const std::size_t size = json_string_size(text) - 2;
  out.resize(at + size);
  char* p = out.data() + at;
  std::memcpy(p, text.data(), plain);
  p += plain;
  for (const char c : text.substr(plain)) {
    const auto b = static_cast<unsigned char>(c);
    if (kExtra[b] == 0) {
      *p++ = c;
    } else {
      p = write_escape(p, b);
    }
  }
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  append_json_escaped(out, text);
  out += '"';
}

char json_escaped_byte(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

}  // namespace awf::json
