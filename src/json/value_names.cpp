/*
 * Turns a JSON value into the short name that fault messages use, either from an already parsed
 * nlohmann value or by reading the value at a cursor. At the cursor, scalars are read in full
 * through the literal, string and number readers, so a malformed one fails with its own syntax
 * fault rather than a type fault. Arrays and objects are named from their first byte alone.
 * fail_invalid_type joins the two steps: it names the value, then fails with the kind that was
 * expected.
 */
#include "json/value_names.hpp"

#include <fmt/format.h>

#include "core/text.hpp"
#include "json/literals.hpp"
#include "json/numbers.hpp"
#include "json/strings.hpp"

namespace awf::json {

namespace {

constexpr const char* kSequence = "sequence";
constexpr const char* kMap = "map";

std::string name_boolean(bool flag) { return flag ? "boolean `true`" : "boolean `false`"; }

}  // namespace

std::string name_string(std::string_view text) { return "string " + core::quote_for_message(text); }

std::string name_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  JsonNumber number;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return name_boolean(value.get<bool>());
    case Type::number_integer:
      // A non-negative int64 goes to unsigned_value, with kind left as JsonNumber is constructed;
      // only a negative one is marked Signed.
      if (value.get<std::int64_t>() >= 0) {
        number.unsigned_value = value.get<std::uint64_t>();
      } else {
        number.kind = JsonNumber::Kind::Signed;
        number.signed_value = value.get<std::int64_t>();
      }
      return name_number(number);
    case Type::number_unsigned:
      number.kind = JsonNumber::Kind::Unsigned;
      number.unsigned_value = value.get<std::uint64_t>();
      return name_number(number);
    case Type::number_float:
      number.kind = JsonNumber::Kind::Float;
      number.float_value = value.get<double>();
      return name_number(number);
    case Type::string: return name_string(value.get_ref<const std::string&>());
    case Type::array: return kSequence;
    case Type::object: return kMap;
    // Any remaining type, such as nlohmann's binary values, is named bytes.
    default: return "bytes";
  }
}

bool name_value(JsonCursor& cur, std::string& name) {
  switch (cur.peek()) {
    case 'n':
      // The first letter is consumed here, and read_literal_rest checks the rest, so "nul" or
      // "nulx" fails with the literal's own fault.
      cur.advance();
      if (!read_literal_rest(cur, "ull")) return false;
      name = "null";
      return true;
    case 't':
      cur.advance();
      if (!read_literal_rest(cur, "rue")) return false;
      name = name_boolean(true);
      return true;
    case 'f':
      cur.advance();
      if (!read_literal_rest(cur, "alse")) return false;
      name = name_boolean(false);
      return true;
    case '"': {
      cur.advance();
      std::string text;
      // The whole string is decoded so that its text can be quoted in the name.
      if (!read_string(cur, text)) return false;
      name = name_string(text);
      return true;
    }
    // The cursor is not advanced for a container: it stays on the bracket.
    case '[': name = kSequence; return true;
    case '{': name = kMap; return true;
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
  // Any other first byte, such as '}' or 'x', is a syntax fault and not a type fault.
  return cur.fail_next("expected value");
}

bool fail_invalid_type(JsonCursor& cur, std::string_view expected) {
  std::string name;
  if (!name_value(cur, name)) return false;
  // name_value has already consumed a scalar, so the fault is placed after it; for an array or
  // object it is placed at the bracket.
  return cur.fail_here(fmt::format("invalid type: {}, expected {}", name, expected));
}

}  // namespace awf::json
