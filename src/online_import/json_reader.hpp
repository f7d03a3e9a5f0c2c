#pragma once
// A strict JSON reader over a web-edition text that builds nothing it is not asked for: values
// are validated and skipped in place, and only the strings and integers a caller reads are
// decoded. It accepts exactly RFC 8259 JSON with containers nested at most kMaxNestingDepth
// deep, so a hostile file costs time linear in its size and memory for what is kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace awf::online_import {

class JsonReader {
 public:
  // Reads from byte `pos` of `text`; the depth counts containers entered through this reader.
  explicit JsonReader(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

  // The next byte after white space, or '\0' at the end of the text.
  char peek();
  // True when only white space is left.
  bool at_end() { return peek() == '\0' && pos_ == text_.size(); }
  std::size_t position() const { return pos_; }

  // Any value, validated and passed over.
  bool skip_value();
  // The string at the cursor, decoded into `out`.
  bool read_string(std::string& out);
  // The number at the cursor; `amount` is set when it is written as an integer (no fraction,
  // no exponent) within the signed 64-bit range, and cleared otherwise.
  bool read_number(std::optional<std::int64_t>& amount);

  // The object at the cursor: `on_member(key)` is called with each decoded key and must read
  // the value. Keys longer than any name the file format uses are passed as "".
  template <class OnMember>
  bool read_object(OnMember&& on_member);
  // The array at the cursor: `on_element()` is called for each element and must read it.
  template <class OnElement>
  bool read_array(OnElement&& on_element);

 private:
  static constexpr std::size_t kLongestKey = 32;

  bool expect(char c);
  bool enter();
  bool read_literal(std::string_view word);
  // The string at the cursor; decoded bytes go to `out` (when given) up to `limit` bytes,
  // and `overlong` says whether more were left out.
  bool scan_string(std::string* out, std::size_t limit, bool* overlong);
  bool read_hex4(std::uint32_t& value);
  // Whether the number token from `start` to the cursor reads as a finite double.
  bool is_finite_double(std::size_t start);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string key_;
  std::string number_;
};

template <class OnMember>
bool JsonReader::read_object(OnMember&& on_member) {
  if (!expect('{') || !enter()) return false;
  if (peek() == '}') {
    ++pos_;
    --depth_;
    return true;
  }
  while (true) {
    if (peek() != '"') return false;
    bool overlong = false;
    key_.clear();
    if (!scan_string(&key_, kLongestKey, &overlong) || !expect(':')) return false;
    if (overlong) key_.clear();
    // The callback may read nested objects, which reuse key_; hand it a copy that stays put.
    const std::string key = key_;
    if (!on_member(std::string_view(key))) return false;
    const char next = peek();
    if (next == '}') break;
    if (next != ',') return false;
    ++pos_;
  }
  ++pos_;
  --depth_;
  return true;
}

template <class OnElement>
bool JsonReader::read_array(OnElement&& on_element) {
  if (!expect('[') || !enter()) return false;
  if (peek() == ']') {
    ++pos_;
    --depth_;
    return true;
  }
  while (true) {
    if (!on_element()) return false;
    const char next = peek();
    if (next == ']') break;
    if (next != ',') return false;
    ++pos_;
  }
  ++pos_;
  --depth_;
  return true;
}

}  // namespace awf::online_import
