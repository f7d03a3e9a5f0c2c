#include "json/value_names.hpp"

#include <fmt/format.h>

#include "core/text.hpp"
#include "json/literals.hpp"
#include "json/numbers.hpp"
#include "json/strings.hpp"

namespace awf::json {

std::string name_string(std::string_view text) { return "string " + core::quote_for_message(text); }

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

bool fail_invalid_type(JsonCursor& cur, std::string_view expected) {
  std::string name;
  if (!name_value(cur, name)) return false;
  return cur.fail_here(fmt::format("invalid type: {}, expected {}", name, expected));
}

}  // namespace awf::json
