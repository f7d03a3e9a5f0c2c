/*
 * Matches the literal's remaining bytes one by one, stopping at the first byte that is missing or
 * differs.
 */
#include "json/literals.hpp"

namespace awf::json {

bool read_literal_rest(JsonCursor& cur, std::string_view rest) {
  for (char want : rest) {
    const int b = cur.take();
    if (b == JsonCursor::kEnd) return cur.fail_here("EOF while parsing a value");
    if (b != static_cast<unsigned char>(want)) return cur.fail_here("expected ident");
  }
  return true;
}

}  // namespace awf::json
