#pragma once
// The web-edition text walked through the strict JSON layer (json/): the objects and arrays the
// file format gives a meaning are entered here, and every other value is checked and skipped in
// place by that layer, at any depth and without recursion. Only the strings and integers a
// caller reads are decoded. What it accepts is RFC 8259 JSON with every value checked in full:
// a skipped string must be valid UTF-8 with paired surrogates, a skipped number a finite double.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/cursor.hpp"

namespace awf::online_import {

class JsonWalker {
 public:
  // Reads from byte `pos` of `text`.
  explicit JsonWalker(std::string_view text, std::size_t pos = 0)
      : cur_(text, json::InputKind::Bytes, json::SkipCheck::Full) {
    cur_.seek(pos);
  }

  // The next byte after white space, or '\0' at the end of the text.
  char peek() {
    const int b = cur_.skip_white_space();
    return b == json::JsonCursor::kEnd ? '\0' : static_cast<char>(b);
  }
  // True when only white space is left.
  bool at_end() { return cur_.skip_white_space() == json::JsonCursor::kEnd; }
  std::size_t position() const { return cur_.offset(); }

  // Any value, checked and passed over.
  bool skip_value();
  // The string at the cursor, decoded into `out`.
  bool read_string(std::string& out);
  // The number at the cursor; `amount` is set when it is written as an integer (no fraction,
  // no exponent) within the signed 64-bit range, and cleared otherwise.
  bool read_number(std::optional<std::int64_t>& amount);

  // The object at the cursor: `on_member(key)` is called with each decoded key and must read
  // the value.
  template <class OnMember>
  bool read_object(OnMember&& on_member);
  // The array at the cursor: `on_element()` is called for each element and must read it.
  template <class OnElement>
  bool read_array(OnElement&& on_element);

 private:
  bool expect(char c);
  // After an item of a container that `close` ends: true, with `more` set when another follows.
  bool next_item(char close, bool& more);

  json::JsonCursor cur_;
};

template <class OnMember>
bool JsonWalker::read_object(OnMember&& on_member) {
  if (!expect('{')) return false;
  if (peek() == '}') return expect('}');
  // The callback may read nested objects: each object keeps its own key.
  std::string key;
  for (bool more = true; more;) {
    if (!read_string(key) || !expect(':')) return false;
    if (!on_member(std::string_view(key)) || !next_item('}', more)) return false;
  }
  return true;
}

template <class OnElement>
bool JsonWalker::read_array(OnElement&& on_element) {
  if (!expect('[')) return false;
  if (peek() == ']') return expect(']');
  for (bool more = true; more;) {
    if (!on_element() || !next_item(']', more)) return false;
  }
  return true;
}

}  // namespace awf::online_import
