#include "json/skip.hpp"

#include <string>

#include "json/literals.hpp"
#include "json/numbers.hpp"
#include "json/strings.hpp"

namespace awf::json {
namespace {

// One scalar, or the opening bracket of an array or object (returned in `opened`, else 0).
bool skip_scalar_or_open(JsonCursor& cur, char& opened) {
  opened = 0;
  const int b = cur.skip_white_space();
  switch (b) {
    case JsonCursor::kEnd: return cur.fail_next("EOF while parsing a value");
    case 'n': cur.advance(); return read_literal_rest(cur, "ull");
    case 't': cur.advance(); return read_literal_rest(cur, "rue");
    case 'f': cur.advance(); return read_literal_rest(cur, "alse");
    case '"': cur.advance(); return skip_string(cur);
    case '[':
    case '{':
      cur.advance();
      opened = static_cast<char>(b);
      return true;
    default: break;
  }
  if (b == '-' || (b >= '0' && b <= '9')) return skip_number(cur);
  return cur.fail_next("expected value");
}

// Inside an object, before a member's value: the key and its colon.
bool skip_key_and_colon(JsonCursor& cur) {
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing an object");
  if (b != '"') return cur.fail_next("key must be a string");
  cur.advance();
  if (!skip_string(cur)) return false;
  const int c = cur.skip_white_space();
  if (c == JsonCursor::kEnd) return cur.fail_next("EOF while parsing an object");
  if (c != ':') return cur.fail_next("expected `:`");
  cur.advance();
  return true;
}

}  // namespace

bool skip_value(JsonCursor& cur) {
  // The brackets still open, innermost last: a string holds the few levels of most values without
  // a heap allocation, and grows for any depth.
  std::string open;
  for (;;) {
    char opened = 0;
    if (!skip_scalar_or_open(cur, opened)) return false;
    if (opened != 0) {
      open.push_back(opened);
      // An empty container closes at once; otherwise its first element or member follows.
      const int b = cur.skip_white_space();
      if (b == JsonCursor::kEnd) {
        return cur.fail_next(opened == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      }
      if (b != (opened == '[' ? ']' : '}')) {
        if (opened == '{' && !skip_key_and_colon(cur)) return false;
        continue;
      }
    }
    // A value has ended (or a container just opened is empty): close what ends here and move
    // on to the next element or member of the innermost container still open.
    for (;;) {
      if (open.empty()) return true;
      const char frame = open.back();
      const int b = cur.skip_white_space();
      const char close = frame == '[' ? ']' : '}';
      if (b == close) {
        cur.advance();
        open.pop_back();
        continue;
      }
      if (b == JsonCursor::kEnd) {
        return cur.fail_next(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      }
      if (b != ',') return cur.fail_next(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      cur.advance();
      if (frame == '{' && !skip_key_and_colon(cur)) return false;
      break;
    }
  }
}

}  // namespace awf::json
