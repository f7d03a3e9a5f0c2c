/*
 * Thin layer over the json cursor functions. expect and next_item check the first byte after white
 * space, and values are skipped or decoded by the json helpers. read_number narrows the parsed
 * number to a signed 64-bit amount when it fits.
 */
#include "online_import/walker.hpp"

#include <limits>

#include "json/numbers.hpp"
#include "json/skip.hpp"
#include "json/strings.hpp"

namespace awf::online_import {

bool JsonWalker::expect(char c) {
  if (cur_.skip_white_space() != static_cast<unsigned char>(c)) return false;
  cur_.advance();
  return true;
}

// Only ',' (more follows) or the closing byte is accepted, so `[1 2]` fails at the 2.
bool JsonWalker::next_item(char close, bool& more) {
  const int b = cur_.skip_white_space();
  if (b != ',' && b != static_cast<unsigned char>(close)) return false;
  cur_.advance();
  more = b == ',';
  return true;
}

bool JsonWalker::skip_value() { return json::skip_value(cur_); }

bool JsonWalker::read_string(std::string& out) { return expect('"') && json::read_string(cur_, out); }

bool JsonWalker::read_number(std::optional<std::int64_t>& amount) {
  amount.reset();
  peek();
  json::JsonNumber number;
  if (!json::read_number(cur_, number)) return false;
  // Other kinds, and unsigned values above INT64_MAX such as 9223372036854775808, read
  // successfully but leave `amount` empty.
  if (number.kind == json::JsonNumber::Kind::Signed) {
    amount = number.signed_value;
  } else if (number.kind == json::JsonNumber::Kind::Unsigned &&
             number.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    amount = static_cast<std::int64_t>(number.unsigned_value);
  }
  return true;
}

}  // namespace awf::online_import
