/*
 * A strict JSON scanner over a string_view, with pos_ as the only cursor. peek skips whitespace
 * and returns the next byte, or '\0' at the end, and each reader starts there and moves pos_ past
 * what it accepts. Strings are checked for raw control bytes, escapes, surrogate pairs and UTF-8,
 * and are copied only when an output string is given. Numbers are checked against the JSON grammar
 * and yield an int64 only for plain integers in range. skip_value recurses through read_object and
 * read_array to pass over whole values.
 */
#include "online_import/json_reader.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/escapes.hpp"
#include "core/text.hpp"
#include "online_import/online_file.hpp"

namespace awf::online_import {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

char JsonReader::peek() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    ++pos_;
  }
  return '\0';
}

bool JsonReader::expect(char c) {
  // A real NUL byte in the text also peeks as '\0'; the pos_ check keeps expect('\0') from
  // succeeding at the end of the text.
  if (peek() != c || pos_ == text_.size()) return false;
  ++pos_;
  return true;
}

// Counts one more level of nesting and returns false once the count passes kMaxNestingDepth.
bool JsonReader::enter() { return ++depth_ <= kMaxNestingDepth; }

bool JsonReader::read_literal(std::string_view word) {
  // substr stops at the end of the text, so a truncated "tru" just fails the comparison; the
  // caller's peek has already skipped whitespace.
  if (text_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool JsonReader::skip_value() {
  switch (peek()) {
    case '{': return read_object([this](std::string_view) { return skip_value(); });
    case '[': return read_array([this] { return skip_value(); });
    // With no output, the string is fully checked but nothing is copied.
    case '"': return scan_string(nullptr, 0, nullptr);
    case 't': return read_literal("true");
    case 'f': return read_literal("false");
    case 'n': return read_literal("null");
    // Any other byte, including '\0' at the end, goes to read_number, which refuses what cannot
    // start a number.
    default: {
      std::optional<std::int64_t> ignored;
      return read_number(ignored);
    }
  }
}

bool JsonReader::read_string(std::string& out) {
  out.clear();
  // With no limit and no overlong flag, the whole decoded text is kept.
  return scan_string(&out, std::numeric_limits<std::size_t>::max(), nullptr);
}

bool JsonReader::is_finite_double(std::size_t start) {
  // strtod needs a NUL-terminated string, so the slice is copied into the reused number_ buffer.
  // An overflow such as 1e400 gives infinity and is refused.
  number_.assign(text_.substr(start, pos_ - start));
  return std::isfinite(std::strtod(number_.c_str(), nullptr));
}

bool JsonReader::read_hex4(std::uint32_t& value) {
  // Refused before reading when fewer than four bytes remain.
  if (text_.size() - pos_ < 4) return false;
  value = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(text_[pos_++]);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool JsonReader::scan_string(std::string* out, std::size_t limit, bool* overlong) {
  if (!expect('"')) return false;
  // keep appends only while out is below limit; past that it drops the piece and sets *overlong,
  // but scanning goes on so that the rest is still validated. The limit is checked before
  // appending, so a multi-byte piece can carry out past it.
  const auto keep = [&](auto&& append) {
    if (out == nullptr) return;
    if (out->size() < limit) {
      append(*out);
    } else if (overlong != nullptr) {
      *overlong = true;
    }
  };
  while (pos_ < text_.size()) {
    const auto byte = static_cast<unsigned char>(text_[pos_]);
    if (byte == '"') {
      ++pos_;
      return true;
    }
    // JSON forbids raw control bytes inside a string.
    if (byte < 0x20) return false;
    if (byte == '\\') {
      if (++pos_ == text_.size()) return false;
      const char escape = text_[pos_++];
      if (escape == 'u') {
        std::uint32_t code = 0;
        if (!read_hex4(code)) return false;
        // A low surrogate without a high one before it is refused.
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          std::uint32_t low = 0;
          if (text_.substr(pos_, 2) != "\\u") return false;
          pos_ += 2;
          if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        keep([code](std::string& s) { core::append_utf8(s, code); });
        continue;
      }
      const char plain = json::json_escaped_byte(escape);
      // A 0 from json_escaped_byte is taken as an unknown escape letter and refused.
      if (plain == 0) return false;
      keep([plain](std::string& s) { s += plain; });
      continue;
    }
    std::size_t length = 1;
    if (byte >= 0x80) {
      char32_t ignored = 0;
      // A length of 0 marks invalid UTF-8; a valid sequence is copied byte for byte as it stands.
      length = core::decode_utf8(text_, pos_, ignored);
      if (length == 0) return false;
    }
    const std::string_view bytes = text_.substr(pos_, length);
    keep([bytes](std::string& s) { s.append(bytes); });
    pos_ += length;
  }
  // The text ended before the closing quote.
  return false;
}

bool JsonReader::read_number(std::optional<std::int64_t>& amount) {
  amount.reset();
  // Called only to skip whitespace before start is taken.
  peek();
  const std::size_t start = pos_;
  const bool negative = pos_ < text_.size() && text_[pos_] == '-';
  if (negative) ++pos_;
  // After an optional minus a digit must follow, so "-" and ".5" are refused.
  if (pos_ == text_.size() || !is_digit(text_[pos_])) return false;
  // The integer part: 0, or digits without a leading zero. Its magnitude is tracked up to 2^63.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t magnitude = 0;
  bool too_large = false;
  // A leading zero takes only itself: "012" reads as 0 with pos_ left on the 1.
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_++] - '0');
      // This tests magnitude * 10 + digit > 2^63 without overflowing. With magnitude
      // 922337203685477580, a digit of 8 reaches exactly 2^63 and is kept, while 9 sets too_large;
      // the remaining digits are still consumed.
      if (!too_large && magnitude > (kLimit - digit) / 10) too_large = true;
      if (!too_large) magnitude = magnitude * 10 + digit;
    }
  }
  bool integer = true;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integer = false;
    ++pos_;
    // A fraction needs at least one digit, so "1." is refused.
    if (pos_ == text_.size() || !is_digit(text_[pos_])) return false;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integer = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    // An exponent needs at least one digit, so "1e" and "1e+" are refused.
    if (pos_ == text_.size() || !is_digit(text_[pos_])) return false;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  // Only numbers with no fraction and no exponent get an amount, so 1.0 has none.
  if (integer && !too_large) {
    if (negative) {
      // A magnitude of 2^63 is valid only as a negative number, -9223372036854775808, which
      // negating an int64 cannot produce.
      amount = magnitude == kLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    } else if (magnitude < kLimit) {
      amount = static_cast<std::int64_t>(magnitude);
    }
  }
  // Any other number is held as a double (or an unsigned integer, always finite), and one
  // beyond the double range is refused, as a strict JSON parser refuses it.
  return amount.has_value() || is_finite_double(start);
}

}  // namespace awf::online_import
