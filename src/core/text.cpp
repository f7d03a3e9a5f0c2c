/*
 * Decodes, checks, trims, counts and escapes UTF-8 text byte by byte. scan_utf8 is the one
 * decoder. decode_utf8 wraps it as a strict reader that returns 0 on bad bytes, and is_valid_utf8,
 * trim_white_space and quote_for_message build on that. utf8_lossy instead uses scan_utf8's
 * invalid lengths to replace each ill-formed part. encode_utf8 goes the other way, append_utf8
 * writes its bytes into a string, and no state is kept between calls.
 */
#include "core/text.hpp"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace awf::core {
namespace {

// Tests the Unicode White_Space property by listing its code points, from the ASCII controls tab
// through carriage return up to the ideographic space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A byte of the form 10xxxxxx, which never starts a sequence; count_chars and the backward scan in
// trim_white_space both rest on this.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Control, format and separator characters, private use and non-characters.
bool is_unprintable(char32_t cp) {
  // (cp & 0xFFFE) == 0xFFFE catches the last two code points of every plane, such as U+FFFE and
  // U+1FFFF, and cp >= 0xF0000 takes in the two top planes whole.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || cp == 0x61C || cp == 0x180E ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
         (cp >= 0xE000 && cp <= 0xF8FF) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp & 0xFFFE) == 0xFFFE ||
         cp >= 0xF0000;
}

// The well-formed sequence at `pos`: its length, with its scalar value in `out` and `valid`
// true; or else the length of the longest prefix there that could begin one (at least 1), with
// `valid` false, so that each maximal ill-formed part can stand for one U+FFFD.
std::size_t scan_utf8(std::string_view s, std::size_t pos, char32_t& out, bool& valid) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(pos);
  valid = false;
  if (b < 0x80) {
    valid = true;
    out = b;
    return 1;
  }
  std::size_t need = 0;
  // lo and hi bound only the first continuation byte: lead bytes E0, ED, F0 and F4 narrow them,
  // and the loop widens them back to 80..BF after that byte.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // no overlong form
    if (b == 0xED) hi = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;  // no overlong form
    if (b == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    // C0, C1, F5..FF and a stray continuation byte never lead a well-formed sequence: one byte,
    // invalid.
    return 1;
  }
  // E2 82 AC builds c = 0x02, then 0x82, then 0x20AC and returns 3; E2 82 at the end of the text
  // returns 2 as one ill-formed part; E0 80 returns 1, as 80 is below the raised bound A0.
  for (std::size_t k = 1; k <= need; ++k) {
    // pos + k >= s.size() covers a sequence cut off by the end of the text; returning k counts the
    // bytes that did fit, which is never 0.
    if (pos + k >= s.size() || byte(pos + k) < lo || byte(pos + k) > hi) return k;
    c = (c << 6) | (byte(pos + k) & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  valid = true;
  out = c;
  return need + 1;
}

}  // namespace

// An ill-formed part gives 0 and leaves out untouched, so callers test the length alone.
std::size_t decode_utf8(std::string_view s, std::size_t pos, char32_t& out) {
  bool valid = false;
  char32_t c = 0;
  const std::size_t len = scan_utf8(s, pos, c, valid);
  if (!valid) return 0;
  out = c;
  return len;
}

// Valid input is copied whole; otherwise each well-formed sequence keeps its bytes and each
// ill-formed part, whatever length scan_utf8 gave it, becomes the three bytes of U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    bool valid = false;
    char32_t c = 0;
    const std::size_t len = scan_utf8(bytes, at, c, valid);
    if (valid) {
      out.append(bytes.substr(at, len));
    } else {
      out += "\xEF\xBF\xBD";
    }
    at += len;
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    // A byte that does not decode ends the trim there instead of failing, so bad bytes at the
    // start stay in the result.
    const std::size_t len = decode_utf8(text, begin, c);
    if (len == 0 || !is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    char32_t c = 0;
    if (decode_utf8(text, start, c) == 0 || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  // Each scalar value of valid UTF-8 has exactly one byte that is not a continuation byte: "é" (C3
  // A9) counts 1.
  for (const char ch : text) n += !is_continuation(static_cast<unsigned char>(ch));
  return n;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Most stored text is ASCII: pass eight such bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t word;
      // memcpy loads the eight bytes without needing alignment; the mask tests the high bit of
      // each, which every non-ASCII byte has set. After a break one sequence is decoded and the
      // fast path resumes.
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= s.size()) break;
    char32_t c = 0;
    const std::size_t len = decode_utf8(s, i, c);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string quote_for_message(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(text, i, cp);
    // Each bad byte gives its own U+FFFD and the scan moves on by one, unlike utf8_lossy's one
    // replacement per ill-formed part.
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
        if (is_unprintable(cp)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

// Chooses the length by range and does not check the input: 0xE9 is below 0x800, giving 0xC0 | 3 =
// C3 and 0x80 | 0x29 = A9.
std::size_t encode_utf8(std::uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  char bytes[4];
  // Only the count encode_utf8 returns is appended, so the unwritten tail of the buffer never
  // reaches out.
  out.append(bytes, encode_utf8(cp, bytes));
}

}  // namespace awf::core
