/*
 * Reads one field value of a fixed kind from a JsonCursor. Each reader skips whitespace, reports
 * the end of the text, and names and refuses a value of another kind through fail_invalid_type
 * before it hands the cursor to the shared string, literal or number reader. The integer readers
 * accept any JSON number first and only then refuse it by kind and range. A float counts as a
 * wrong type, while an integer out of range counts as a wrong value.
 */
#include "json/values.hpp"

#include <limits>

#include <fmt/format.h>

#include "json/literals.hpp"
#include "json/numbers.hpp"
#include "json/strings.hpp"
#include "json/value_names.hpp"

namespace awf::json {
namespace {

constexpr const char* kEofValue = "EOF while parsing a value";

// Used for a number of the right type that does not fit, e.g. 4294967296 where u32 is expected:
// "invalid value: integer `4294967296`, expected u32".
bool fail_invalid_value(JsonCursor& cur, const JsonNumber& number, std::string_view expected) {
  return cur.fail_here(fmt::format("invalid value: {}, expected {}", name_number(number), expected));
}

// Same naming as fail_invalid_value, but a float counts as a different type, so the message says
// "invalid type".
bool fail_float(JsonCursor& cur, const JsonNumber& number, std::string_view expected) {
  return cur.fail_here(fmt::format("invalid type: {}, expected {}", name_number(number), expected));
}

// Reads the number at the cursor, or refuses a value that is not one.
bool read_integer_value(JsonCursor& cur, JsonNumber& number, std::string_view expected) {
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next(kEofValue);
  // A value that cannot start a number, such as "x" or true, is named, e.g. "invalid type: string
  // \"x\", expected i64".
  if (b != '-' && (b < '0' || b > '9')) return fail_invalid_type(cur, expected);
  // The cursor is still on the first byte, as read_number needs.
  return read_number(cur, number);
}

}  // namespace

bool read_value(JsonCursor& cur, std::string& out) {
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next(kEofValue);
  if (b != '"') return fail_invalid_type(cur, "a string");
  // read_string expects the cursor just past the opening quote.
  cur.advance();
  return read_string(cur, out);
}

bool read_value(JsonCursor& cur, std::optional<std::string>& out) {
  // Only null is handled here; the end of text and other kinds fall through to the string reader,
  // which reports them. A word such as "nope" fails with the literal's syntax fault.
  if (cur.skip_white_space() == 'n') {
    cur.advance();
    if (!read_literal_rest(cur, "ull")) return false;
    out.reset();
    return true;
  }
  std::string text;
  if (!read_value(cur, text)) return false;
  out = std::move(text);
  return true;
}

bool read_value(JsonCursor& cur, std::int64_t& out) {
  constexpr const char* kExpected = "i64";
  JsonNumber number;
  if (!read_integer_value(cur, number, kExpected)) return false;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      // Unsigned values above 9223372036854775807, e.g. 9223372036854775808, do not fit and are
      // refused as values.
      if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail_invalid_value(cur, number, kExpected);
      }
      out = static_cast<std::int64_t>(number.unsigned_value);
      return true;
    case JsonNumber::Kind::Signed: out = number.signed_value; return true;
    // A float such as 1.0 or 1e3 is refused by type, even when its value is whole.
    case JsonNumber::Kind::Float: break;
  }
  return fail_float(cur, number, kExpected);
}

bool read_value(JsonCursor& cur, std::uint32_t& out) {
  constexpr const char* kExpected = "u32";
  JsonNumber number;
  if (!read_integer_value(cur, number, kExpected)) return false;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      // Anything above 4294967295 is refused as a value.
      if (number.unsigned_value > std::numeric_limits<std::uint32_t>::max()) {
        return fail_invalid_value(cur, number, kExpected);
      }
      out = static_cast<std::uint32_t>(number.unsigned_value);
      return true;
    // Every Signed number is refused, because u32 holds none of them.
    case JsonNumber::Kind::Signed: return fail_invalid_value(cur, number, kExpected);
    case JsonNumber::Kind::Float: break;
  }
  return fail_float(cur, number, kExpected);
}

bool read_value(JsonCursor& cur, bool& out) {
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next(kEofValue);
  if (b == 't' || b == 'f') {
    cur.advance();
    // b still holds the first letter after advance(), so it picks which remainder to check.
    if (!read_literal_rest(cur, b == 't' ? "rue" : "alse")) return false;
    out = b == 't';
    return true;
  }
  return fail_invalid_type(cur, "a boolean");
}

}  // namespace awf::json
