/*
 * Reads a JSON number in two passes: scan_number checks the grammar and notes where the integer,
 * fraction and exponent digits lie, then read_number picks a class from that shape. Integers
 * without fraction or exponent that fit 64 bits become Unsigned or Signed. Anything else is parsed
 * again from its whole text as a double: a value too small for a double becomes a signed zero, and
 * one too large fails. skip_number only scans unless the cursor checks skipped values, and
 * name_number renders a read number for fault texts.
 */
#include "json/numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/number_format.hpp"

namespace awf::json {
namespace {

constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kEofValue = "EOF while parsing a value";

bool is_digit(int b) { return b >= '0' && b <= '9'; }

struct NumberShape {
  std::size_t start = 0;
  bool negative = false;
  std::string_view integer_digits;
  std::string_view fraction_digits;
  bool has_fraction = false;
  bool has_exponent = false;
  long long exponent = 0;  // saturated; only used to tell overflow from underflow

  bool is_integer() const { return !has_fraction && !has_exponent; }
};

std::string_view take_digits(JsonCursor& cur) {
  const std::size_t from = cur.offset();
  while (is_digit(cur.peek())) cur.advance();
  return cur.input().substr(from, cur.offset() - from);
}

// One digit at least must follow; the byte that is not one is counted in the position.
bool require_digit(JsonCursor& cur) {
  const int b = cur.take();
  if (b == JsonCursor::kEnd) return cur.fail_here(kEofValue);
  if (!is_digit(b)) return cur.fail_here(kInvalidNumber);
  return true;
}

bool scan_number(JsonCursor& cur, NumberShape& shape) {
  shape.start = cur.offset();
  if (cur.peek() == '-') {
    shape.negative = true;
    cur.advance();
  }
  const std::size_t digits_from = cur.offset();
  if (!require_digit(cur)) return false;
  // A leading zero may not be followed by another digit, so "01" fails at its second digit while
  // "0", "0.5" and "0e3" go on.
  if (cur.input()[digits_from] == '0') {
    if (is_digit(cur.peek())) return cur.fail_next(kInvalidNumber);
  } else {
    take_digits(cur);
  }
  shape.integer_digits = cur.input().substr(digits_from, cur.offset() - digits_from);

  if (cur.peek() == '.') {
    cur.advance();
    if (cur.peek() == JsonCursor::kEnd) return cur.fail_here(kEofValue);
    // A dot needs a digit after it: "1." at the end of input is an EOF fault, and "1.x" is an
    // invalid number.
    if (!is_digit(cur.peek())) return cur.fail_next(kInvalidNumber);
    shape.has_fraction = true;
    shape.fraction_digits = take_digits(cur);
  }
  if (cur.peek() == 'e' || cur.peek() == 'E') {
    cur.advance();
    bool negative_exponent = false;
    if (cur.peek() == '+' || cur.peek() == '-') {
      negative_exponent = cur.peek() == '-';
      cur.advance();
    }
    const std::size_t exp_from = cur.offset();
    if (!require_digit(cur)) return false;
    take_digits(cur);
    shape.has_exponent = true;
    for (char d : cur.input().substr(exp_from, cur.offset() - exp_from)) {
      // Digits that come after the exponent reaches a billion are dropped, which keeps it inside
      // long long and still far past any double's decimal exponent.
      if (shape.exponent < 1'000'000'000) shape.exponent = shape.exponent * 10 + (d - '0');
    }
    if (negative_exponent) shape.exponent = -shape.exponent;
  }
  return true;
}

// Whether a value that std::from_chars found out of range lies above the doubles (rather than
// below the smallest one): the decimal exponent of its leading non-zero digit decides.
bool overflows(const NumberShape& shape) {
  // For "123e306" the leading digit stands at 10^2 and 2 + 306 > 0, so the value overflows. For
  // "0.00012e-400" the first non-zero fraction digit is at index 3, so leading is -4 and the sum
  // is negative, an underflow. An all-zero fraction counts as no overflow.
  long long leading = 0;
  if (shape.integer_digits != "0") {
    leading = static_cast<long long>(shape.integer_digits.size()) - 1;
  } else {
    const std::size_t first = shape.fraction_digits.find_first_not_of('0');
    if (first == std::string_view::npos) return false;
    leading = -static_cast<long long>(first) - 1;
  }
  return leading + shape.exponent > 0;
}

bool to_double(JsonCursor& cur, const NumberShape& shape, double& out) {
  const std::string_view text = cur.input().substr(shape.start, cur.offset() - shape.start);
  const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  // An out-of-range report and an infinite result are handled alike; on underflow the sign is
  // taken from the shape, so "-1e-999" reads as -0.0.
  if (res.ec == std::errc::result_out_of_range || (res.ec == std::errc() && std::isinf(out))) {
    if (overflows(shape)) return cur.fail_here("number out of range");
    out = shape.negative ? -0.0 : 0.0;
    return true;
  }
  if (res.ec != std::errc()) return cur.fail_here(kInvalidNumber);  // not reached: the grammar held
  return true;
}

// Decimal digits to u64; false when they do not fit.
bool to_u64(std::string_view digits, std::uint64_t& out) {
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return res.ec == std::errc() && res.ptr == digits.data() + digits.size();
}

}  // namespace

bool read_number(JsonCursor& cur, JsonNumber& out) {
  NumberShape shape;
  if (!scan_number(cur, shape)) return false;
  if (shape.is_integer()) {
    std::uint64_t magnitude = 0;
    // A magnitude above 2^64-1 fails here and falls through to the double path, so
    // "18446744073709551616" reads as a Float.
    if (to_u64(shape.integer_digits, magnitude)) {
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (!shape.negative) {
        out.kind = JsonNumber::Kind::Unsigned;
        out.unsigned_value = magnitude;
        return true;
      }
      // "-0" is left to become the float -0.0. A magnitude of 2^63 gets its own branch because its
      // positive form does not fit int64.
      if (magnitude != 0 && magnitude <= kMinMagnitude) {
        out.kind = JsonNumber::Kind::Signed;
        out.signed_value = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(magnitude);
        return true;
      }
    }
  }
  // Minus zero, integers beyond 64 bits, fractions and exponents.
  out.kind = JsonNumber::Kind::Float;
  return to_double(cur, shape, out.float_value);
}

bool skip_number(JsonCursor& cur) {
  // With full checking the number is also converted, so a skipped "1e400" fails as out of range
  // just as a read one would.
  if (cur.checks_skipped_values()) {
    JsonNumber number;
    return read_number(cur, number);
  }
  NumberShape shape;
  return scan_number(cur, shape);
}

std::string name_number(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: return fmt::format("integer `{}`", number.unsigned_value);
    case JsonNumber::Kind::Signed: return fmt::format("integer `{}`", number.signed_value);
    case JsonNumber::Kind::Float: break;
  }
  return fmt::format("floating point `{}`", core::shortest_float_text(number.float_value));
}

}  // namespace awf::json
